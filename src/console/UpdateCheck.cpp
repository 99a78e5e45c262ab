/*
 * Runs an update check for a program folder and builds its settings from product.ini.
 * RunUpdateCheck makes one Check per run. The Check takes the folder's update lock and stops if an
 * interrupted earlier switch can't be finished. It then removes stale temporaries, fetches and
 * verifies the signed manifest and compares it with up.ini. After that it either readies the
 * installer or downloads, verifies and installs each newer package. Failures build up in m_outcome
 * and decide how the run ends. Rows go to the shared UpdateLog, and the closing dialog and row
 * come back in the outcome.
 */
#include "console/UpdateCheck.h"

#include "common/HandOffFiles.h"
#include "common/PackageSignature.h"
#include "common/ProductSettings.h"
#include "common/ProfileFile.h"
#include "common/SevenZipExtract.h"
#include "common/ShortDate.h"
#include "common/TextFile.h"
#include "common/UpdateJournal.h"
#include "common/UpdateLock.h"
#include "platform/AtomicFile.h"

#include <sys/stat.h>

#include <ctime>
#include <memory>
#include <thread>

namespace veskar::console {

namespace fs = std::filesystem;
using platform::DialogIcon;

namespace {

// One installable package: the manifest line whose version it follows, the file fetched from
// "data/", where it unpacks, and the up.ini keys its install records.
struct Package {
    std::size_t component; // 0-based manifest line
    const char* file;
    const char* target; // folder below the program folder; "" for the folder itself
    std::string_view versionKey;
    std::string_view dateKey; // empty when no date is kept
};
constexpr Package Packages[] = {
    {0, "data.7z", "data", UpIni::SignatureVersion, UpIni::SignatureDate},
    {1, "updata.7z", "", UpIni::ProgramPatchVersion, UpIni::ProgramPatchDate},
    {3, "lib.7z", "lib", UpIni::LibraryVersion, {}},
    {4, "deep.7z", "deep", UpIni::DeepVersion, {}},
};
constexpr std::size_t SoftwareLine = 2;
constexpr const char* Installer = "veskarsetup.exe";
constexpr const char* Manifest = "up.txt";
constexpr const char* UnknownError = "未知错误! 请重新升级。";
// The cap for every .sig download, the manifest's and each package's.
constexpr std::int64_t MaxSignatureBytes = 4096;
// Names in the target folders that start with this are unpacking leftovers, which removeStaleFiles
// deletes.
constexpr std::string_view UnpackPrefix = ".veskar-unpack-";
constexpr auto LockPoll = std::chrono::milliseconds(200);

// Every file a check downloads into "Temp".
std::vector<std::string> downloadedNames() {
    // Two fixed names plus the four packages make six, each followed by its signature, so twelve
    // names in all. count is taken first so the loop doesn't walk over the names it adds.
    std::vector<std::string> names{Manifest, Installer};
    for (const Package& p : Packages)
        names.push_back(p.file);
    std::size_t count = names.size();
    for (std::size_t i = 0; i < count; ++i)
        names.push_back(names[i] + ".sig");
    return names;
}

std::int64_t megabytes(const ProductSettings& product, const SettingKey& key) {
    auto value = versionNumber(product.value(key));
    // An unparsable, zero, negative or over-2^30 value falls back to the key's shipped value,
    // which keeps the shift in range. For example, "256" gives 256 << 20 = 268435456 bytes.
    if (!value || *value <= 0 || *value > (1ll << 30)) value = versionNumber(key.shippedValue);
    return *value << 20;
}

// Holds one run's state. m_outcome collects failures, the software version and the stale date as
// the run goes, and every ending copies it. m_refusal keeps the ending chosen when the manifest
// can't be used.
class Check {
public:
    Check(const UpdateSettings& settings, platform::Dialogs& dialogs, const platform::Clock& clock,
          UpdateLog& log, JobControl& job)
        : m_s(settings), m_dialogs(dialogs), m_clock(clock), m_log(log), m_job(job),
          m_temp(settings.programFolder / "Temp") {}

    UpdateOutcome run() {
        std::optional<UpdateLock> lock = takeLock();
        // No lock while locking is possible means another check holds it, or waiting was turned
        // off or cancelled, so the run ends Busy. When the lock can't be used at all, the check
        // goes on without it.
        if (!lock && !UpdateLock::unusable(m_s.programFolder)) {
            UpdateOutcome busy;
            busy.end = UpdateEnd::Busy;
            return busy;
        }
        if (finishInterruptedUpdateLocked(m_s.programFolder) == Recovery::Failed) {
            // An earlier switch can't be finished: no new package may take its staging place.
            fail(std::string(JournalName), FailureReason::Switch,
                 "an earlier update could not be finished");
            return failed();
        }
        removeStaleFiles();
        std::error_code ec;
        for (const char* name : {Manifest, "up.txt.sig"})
            fs::remove(m_temp / name, ec); // a check never compares against a stale manifest
        UpdateOutcome outcome = compareAndFetch();
        for (const char* name : {Manifest, "up.txt.sig"})
            fs::remove(m_temp / name, ec);
        return outcome;
    }

private:
    // The update lock; the console waits for another check to end, the command line does not.
    std::optional<UpdateLock> takeLock() {
        bool told = false;
        // Retries every 200 ms while waiting is asked for and not cancelled; the waiting row is
        // logged only on the first miss.
        for (;;) {
            auto lock = UpdateLock::tryTake(m_s.programFolder);
            if (lock || !m_s.waitForLock || m_job.cancelled() ||
                UpdateLock::unusable(m_s.programFolder))
                return lock;
            if (!told) m_log.addUpdateLogEntry("另一个升级正在进行，等待它结束。");
            told = true;
            std::this_thread::sleep_for(LockPoll);
        }
    }

    // What a check killed earlier left behind: download temporaries in "Temp" and the
    // unpacking temporaries of older versions in the target folders.
    void removeStaleFiles() {
        auto names = downloadedNames();
        // Only temporaries that belong to one of the downloaded names are removed, so other files
        // in Temp stay.
        platform::removeStaleTemporaries(m_temp, [&](std::string_view name) {
            for (const auto& target : names)
                if (platform::isTemporaryOf(name, target)) return true;
            return false;
        });
        // A package whose target is "" unpacks into the program folder itself, so that folder is
        // swept too.
        for (const Package& p : Packages)
            platform::removeStaleTemporaries(
                *p.target ? m_s.programFolder / p.target : m_s.programFolder,
                [](std::string_view name) { return name.starts_with(UnpackPrefix); });
    }

    UpdateOutcome compareAndFetch() {
        auto manifest = fetchManifest();
        // fetchManifest has set m_refusal, either to a connection error or to the signature
        // refusal.
        if (!manifest) return m_refusal;
        std::array<std::string, 5> recorded =
            recordedVersions(ProfileFile::load(m_s.programFolder / "up.ini"));
        // One character per manifest line: '2' marks a line to fetch, and "11111" means there is
        // nothing to do.
        std::string result = CompareVersions(manifest->lines, recorded);
        std::string today = formatShortDate(m_clock.today());
        // Set before any ending so that every copy of m_outcome carries it.
        m_outcome.staleIssued = staleIssued(*manifest);
        if (result == "11111") {
            return finish(UpdateEnd::UpToDate,
                          FinalDialog{"温馨提示!", "没有可升级信息. 现在已经是最新版本", true},
                          "现在已经是最新版本。");
        }
        // A newer software version with installSoftware set ends the run here: the installer is
        // fetched and no package is looked at.
        if (result[SoftwareLine] == '2') {
            if (m_s.installSoftware) return fetchInstaller(manifest->lines[SoftwareLine]);
            m_outcome.softwareVersion = manifest->lines[SoftwareLine];
            m_log.addUpdateLogEntry("有新的软件版本 " + m_outcome.softwareVersion + "。");
        }
        bool fetched = false;
        for (const Package& p : Packages) {
            if (result[p.component] != '2') continue;
            // Cancellation is checked only between packages; a download cancelled midway shows up
            // as that package's own failure.
            if (m_job.cancelled()) return failed();
            fetched = true;
            m_log.addUpdateLogEntry("升级木马库");
            const std::string& version = manifest->lines[p.component];
            FailureReason why = fetchVerified("data/", p.file, version);
            // fail has already recorded a package that didn't arrive or verify. The loop goes on
            // with the rest, and the run ends as failed below.
            if (why != FailureReason::None) continue;
            auto library = sevenZip();
            // A library that can't load ends the whole check as a connection error, even after
            // earlier packages were installed.
            if (!library) return connectionError("the 7-Zip library could not be loaded");
            PackageJob job{m_s.programFolder, m_temp / p.file, p.target, {}, m_s.unpackLimits};
            // The version key, plus the date key where the package has one, with the values the
            // install is given to record.
            job.record.emplace_back(p.versionKey, version);
            if (!p.dateKey.empty()) job.record.emplace_back(p.dateKey, today);
            InstallResult installed = installPackage(*library, job);
            if (!installed.ok()) fail(p.file, installed.reason, installed.detail);
        }
        if (!m_outcome.failures.empty()) return failed();
        // Differences were found but none was a package. For example, a newer software version
        // without installSoftware ends up to date, with that version named.
        if (!fetched)
            return finish(UpdateEnd::UpToDate,
                          FinalDialog{"温馨提示!", "没有可升级信息. 现在已经是最新版本", true},
                          "现在已经是最新版本。");
        return finish(UpdateEnd::Updated, FinalDialog{"温馨提示", "恭喜，已经成功升级。", true},
                      "恭喜，已经成功升级。");
    }

    // The manifest and its signature; nothing (and m_refusal set) when there is no usable one.
    std::optional<UpdateManifest> fetchManifest() {
        // Any outcome other than Whole, including a manifest over MaxManifestBytes, is treated as
        // no connection.
        DownloadReport manifest = download("ver/", Manifest, MaxManifestBytes);
        if (manifest.outcome != DownloadOutcome::Whole) {
            m_refusal = connectionError(
                manifest.outcome == DownloadOutcome::TooLarge
                    ? "the manifest is larger than 64 KiB"
                    : "the update server could not be reached (ver/up.txt did not arrive)");
            return std::nullopt;
        }
        std::string sig = std::string(Manifest) + ".sig";
        DownloadReport signature = download("ver/", sig, MaxSignatureBytes);
        auto bytes = readFileBytes(m_temp / Manifest);
        // A missing signature, an unreadable file or a failed verification all end as the
        // signature refusal, not as a connection error.
        if (signature.outcome != DownloadOutcome::Whole || !bytes ||
            !verifyFileSignature(m_temp / Manifest, m_temp / sig, m_s.publicKey)) {
            m_refusal = refused();
            return std::nullopt;
        }
        return parseManifest(*bytes);
    }

    // The issued= date of a manifest older than [update] max_age_days, which the log names.
    std::optional<std::chrono::year_month_day> staleIssued(const UpdateManifest& manifest) {
        // Zero turns the report off, and a manifest without an issued= date is never stale.
        if (m_s.maxAgeDays <= 0 || !manifest.issued) return std::nullopt;
        auto age = std::chrono::sys_days(m_clock.today()) - std::chrono::sys_days(*manifest.issued);
        // Age is counted in whole days. With the default 14, a manifest issued 14 days back
        // passes; one issued 15 days back is logged and returned.
        if (age.count() <= m_s.maxAgeDays) return std::nullopt;
        m_log.addUpdateLogEntry("升级信息签发于 " + formatShortDate(*manifest.issued) +
                                "，已超过 " + std::to_string(m_s.maxAgeDays) +
                                " 天，服务器可能没有提供最新的升级。");
        return manifest.issued;
    }

    UpdateOutcome fetchInstaller(const std::string& version) {
        m_log.addUpdateLogEntry("软件升级");
        if (fetchVerified("upsoft/", Installer, version) != FailureReason::None) return failed();
        fs::path installer = m_temp / Installer;
        // The downloaded installer gets mode 0755 so that it can be started; the outcome then
        // hands over its path rather than starting it.
        if (::chmod(installer.c_str(), 0755) != 0) {
            fail(Installer, FailureReason::Switch, "cannot make it startable");
            return failed();
        }
        // Returned directly, without finish, so no closing dialog or row is set.
        m_outcome.end = UpdateEnd::InstallerReady;
        m_outcome.installer = installer;
        return m_outcome;
    }

    // The library, loaded at its first use in this check; nothing when it can't be used.
    std::shared_ptr<sevenzip::Library> sevenZip() {
        // Loaded once per check and reused for every later package.
        if (!m_library) {
            try {
                m_library = sevenzip::Library::load(m_s.sevenZipLibrary);
            } catch (const sevenzip::LibraryUnavailable&) {
                return nullptr; // the check ends in its connection-error path
            }
        }
        return m_library;
    }

    DownloadReport download(const std::string& folder, const std::string& name,
                            std::int64_t maxBytes) {
        DownloadReport report =
            downloadFileReport(m_s.base + folder + name, m_temp / name, m_s.http, maxBytes,
                               [this](std::int64_t done, std::int64_t total) {
                                   m_job.report(done, total, "");
                                   return !m_job.cancelled();
                               });
        // Only a transfer that ended short shows the unknown-error message here; the callers
        // handle the other outcomes.
        if (report.outcome == DownloadOutcome::NotWhole) unknownError();
        return report;
    }

    // The file and its signed statement, which must name this file and version; the reason
    // of a failure (also recorded), or None.
    FailureReason fetchVerified(const std::string& folder, const std::string& name,
                                const std::string& version) {
        DownloadReport file = download(folder, name, m_s.maxPackageBytes);
        if (file.outcome != DownloadOutcome::Whole)
            return fail(name, downloadReason(file),
                        file.status >= 300 ? "HTTP " + std::to_string(file.status) : "");
        std::string signature = name + ".sig";
        DownloadReport sig = download(folder, signature, MaxSignatureBytes);
        if (sig.outcome != DownloadOutcome::Whole) {
            // download has already shown the message for NotWhole, and a cancel shows none, so
            // this covers the other missing-signature outcomes without showing it twice.
            if (sig.outcome != DownloadOutcome::NotWhole &&
                sig.outcome != DownloadOutcome::Cancelled)
                unknownError(); // a missing signature: told as a download that went wrong
            return fail(name, FailureReason::Signature, "no signature");
        }
        // The signed statement must name folder + name, e.g. "data/lib.7z", and the version on
        // that manifest line.
        switch (verifyRelease(m_temp / name, m_temp / signature, m_s.publicKey, folder + name,
                              version)) {
        case StatementCheck::Valid:
            return FailureReason::None;
        case StatementCheck::OtherFile:
            unknownError();
            return fail(name, FailureReason::StatementMismatch, "signed for another file");
        case StatementCheck::OtherVersion:
            unknownError();
            return fail(name, FailureReason::StatementMismatch, "signed for another version");
        case StatementCheck::OtherContent:
            unknownError();
            return fail(name, FailureReason::Signature, "not the signed bytes");
        case StatementCheck::BadSignature:
            // A bad signature, like any value not listed, falls through to the shared ending
            // below.
            break;
        }
        unknownError();
        return fail(name, FailureReason::Signature, "bad signature");
    }

    static FailureReason downloadReason(const DownloadReport& report) {
        switch (report.outcome) {
        case DownloadOutcome::NotWhole:
            return FailureReason::SizeMismatch;
        case DownloadOutcome::TooLarge:
            return FailureReason::TooLarge;
        case DownloadOutcome::Cancelled:
            return FailureReason::Cancelled;
        default:
            break;
        }
        // Disk full is tested before the HTTP status, so it takes precedence when both apply.
        if (report.diskFull) return FailureReason::DiskFull;
        if (report.status >= 300) return FailureReason::HttpStatus;
        return FailureReason::Unreachable;
    }

    // Records a failed package and lists it; answers the reason.
    FailureReason fail(const std::string& file, FailureReason reason, std::string detail) {
        m_outcome.failures.push_back(PackageFailure{file, reason, detail});
        m_log.addUpdateLogEntry("升级失败：" + file + "，" + reasonText(reason) + "。");
        return reason;
    }

    void unknownError() {
        // Called from the job's thread, so the Dialogs given must be usable there; quiet runs show
        // nothing.
        if (!m_s.quiet) m_dialogs.showMessage("错误", UnknownError, DialogIcon::Information);
    }

    UpdateOutcome finish(UpdateEnd end, FinalDialog dialog, std::string row) {
        // Works on a copy of m_outcome. The row is set even in quiet runs, the dialog only when
        // not quiet.
        UpdateOutcome outcome = m_outcome;
        outcome.end = end;
        outcome.finalRow = std::move(row);
        if (!m_s.quiet) outcome.dialog = std::move(dialog);
        return outcome;
    }

    UpdateOutcome failed() { return unfinishedUpdate(m_outcome, m_s.quiet); }

    UpdateOutcome refused() {
        // Built through finish, so unlike connectionError it keeps its row even in quiet runs.
        UpdateOutcome outcome = finish(UpdateEnd::ManifestRefused,
                                       FinalDialog{"提示", "升级信息的签名无效，没有升级。", false},
                                       "升级信息的签名无效。");
        outcome.manifestProblem = "the manifest's signature (ver/up.txt.sig) is missing or bad";
        return outcome;
    }

    UpdateOutcome connectionError(std::string problem) {
        UpdateOutcome outcome = m_outcome;
        outcome.end = UpdateEnd::NoManifest;
        outcome.manifestProblem = std::move(problem);
        if (m_s.quiet) return outcome; // nothing at all is shown or listed
        outcome.dialog =
            FinalDialog{"提示", "出错啦，无法连接到服务器，请检查是否有防火墙拦截了....", false};
        outcome.finalRow = "出错啦，无法连接到服务器。";
        return outcome;
    }

    const UpdateSettings& m_s;
    platform::Dialogs& m_dialogs;
    const platform::Clock& m_clock;
    UpdateLog& m_log;
    JobControl& m_job;
    fs::path m_temp;
    std::shared_ptr<sevenzip::Library> m_library;
    UpdateOutcome m_outcome; // what the check has found so far
    UpdateOutcome m_refusal; // the end when the manifest can't be used
};

} // namespace

UpdateSettings updateSettingsOf(const fs::path& programFolder, HttpSettings http, bool quiet,
                                bool installSoftware) {
    ProductSettings product = ProductSettings::load(programFolder);
    UpdateSettings settings;
    settings.programFolder = programFolder;
    settings.base = product.value(ProductKeys::UpdateBase);
    settings.publicKey = product.value(ProductKeys::UpdatePublicKey);
    settings.sevenZipLibrary = product.value(ProductKeys::SevenZipLibrary);
    settings.http = http;
    settings.quiet = quiet;
    settings.installSoftware = installSoftware;
    // Makes base end with '/' so that folder and file names can be appended directly; an empty
    // base stays empty.
    if (!settings.base.empty() && settings.base.back() != '/') settings.base += '/';
    auto age = versionNumber(product.value(ProductKeys::UpdateMaxAgeDays));
    // Unparsable or out-of-range values fall back to 14. "30" gives 30, while "-1" or "100000"
    // give 14. 0 passes and turns the staleness report off.
    settings.maxAgeDays = age && *age >= 0 && *age < 100000 ? static_cast<int>(*age) : 14;
    settings.maxPackageBytes = megabytes(product, ProductKeys::UpdateMaxPackageMegabytes);
    // The unpack limit uses the same megabyte conversion and fallback as the package limit.
    settings.unpackLimits.maxBytes =
        static_cast<std::uint64_t>(megabytes(product, ProductKeys::UpdateMaxUnpackedMegabytes));
    return settings;
}

std::optional<std::string> updateSettingsProblem(const fs::path& programFolder) {
    std::error_code ec;
    if (!fs::is_directory(programFolder, ec))
        return "the program folder " + programFolder.string() + " does not exist";
    fs::path ini = programFolder / ProductIniName;
    if (!fs::exists(ini, ec)) return {}; // the shipped values apply
    ProductSettings product = ProductSettings::load(programFolder);
    std::string base = product.value(ProductKeys::UpdateBase);
    if (!product.profile().hasSection("update") ||
        !(base.starts_with("http://") || base.starts_with("https://")))
        return ini.string() + " names no update server ([update] base)";
    std::string key = product.value(ProductKeys::UpdatePublicKey);
    // A 32-byte key in base64 is 44 characters ending in a single '='; anything else is refused.
    if (key.size() != 44 || key.back() != '=')
        return ini.string() + " holds no signing key ([update] public_key)";
    return {};
}

void UpdateLog::addUpdateLogEntry(std::string text) {
    // The time text is built before the lock is taken; only the push holds it, since the window
    // thread reads the rows.
    std::time_t now = std::chrono::system_clock::to_time_t(m_clock.now());
    std::tm local{};
    ::localtime_r(&now, &local);
    char time[16];
    // The leading space separates the time from the date it is appended to; the result is 9
    // characters, well within the 16-byte buffer.
    std::strftime(time, sizeof time, " %H:%M:%S", &local);
    std::lock_guard guard(m_lock);
    m_rows.push_back(UpdateRow{std::move(text), formatShortDate(m_clock.today()) + time});
}

UpdateOutcome unfinishedUpdate(UpdateOutcome outcome, bool quiet) {
    outcome.end = UpdateEnd::PackageFailed;
    outcome.finalRow = "升级没有完成。";
    if (!quiet) outcome.dialog = FinalDialog{"温馨提示", "升级没有完成，请重新升级。", false};
    return outcome;
}

UpdateOutcome RunUpdateCheck(const UpdateSettings& settings, platform::Dialogs& dialogs,
                             const platform::Clock& clock, UpdateLog& log, JobControl& job) {
    // A fresh Check for each call, so no state carries over between runs.
    return Check(settings, dialogs, clock, log, job).run();
}

} // namespace veskar::console
