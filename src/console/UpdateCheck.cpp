#include "console/UpdateCheck.h"

#include "common/PackageSignature.h"
#include "common/ProductSettings.h"
#include "common/ProfileFile.h"
#include "common/SevenZipExtract.h"
#include "common/ShortDate.h"
#include "common/TextFile.h"
#include "console/StatusLabels.h"
#include "platform/ProgramFolder.h"

#include <ctime>
#include <memory>

namespace veskar::console {

namespace fs = std::filesystem;
using platform::DialogIcon;

namespace {

constexpr std::size_t MaxVersionDigits = 18;

struct Package {
    std::size_t component; // 0-based manifest line
    const char* file;
    const char* target; // folder below the program folder; "" for the folder itself
    const char* versionKey;
    const char* dateKey; // nullptr when no date is kept
};
constexpr Package Packages[] = {
    {0, "data.7z", "data", "up1", "Date1"},
    {1, "updata.7z", "", "up2", "Date2"},
    {3, "lib.7z", "lib", "up4", nullptr},
    {4, "deep.7z", "deep", "up5", nullptr},
};
constexpr const char* Installer = "veskarsetup.exe";
constexpr const char* UnknownError = "未知错误! 请重新升级。";

class Check {
public:
    Check(const UpdateSettings& settings, platform::Dialogs& dialogs, const platform::Clock& clock,
          UpdateLog& log, JobControl& job)
        : m_s(settings), m_dialogs(dialogs), m_clock(clock), m_log(log), m_job(job),
          m_temp(settings.programFolder / "Temp") {}

    UpdateOutcome run() {
        fs::path manifestFile = m_temp / "up.txt";
        std::error_code ec;
        fs::remove(manifestFile, ec); // a check never compares against a stale manifest
        UpdateOutcome outcome = compareAndFetch(manifestFile);
        fs::remove(manifestFile, ec);
        return outcome;
    }

private:
    UpdateOutcome compareAndFetch(const fs::path& manifestFile) {
        bool manifestWhole = fetch("ver/", "up.txt");
        std::array<std::string, 5> recorded;
        for (std::size_t k = 0; k < recorded.size(); ++k)
            recorded[k] = ReadVersionValue(m_s.programFolder, "up" + std::to_string(k + 1));
        auto manifest = readAnsiLines(manifestFile);
        if (!manifest) return connectionError();
        std::string result = CompareVersions(*manifest, recorded);
        std::string today = formatShortDate(m_clock.today());
        if (result == "11111") {
            return finish(UpdateEnd::UpToDate,
                          FinalDialog{"温馨提示!", "没有可升级信息. 现在已经是最新版本", true},
                          "现在已经是最新版本。");
        }
        if (result[2] == '2') {
            UpdateOutcome outcome;
            outcome.softwareVersion = (*manifest)[2];
            if (!m_s.installSoftware) {
                outcome.end = UpdateEnd::SoftwareAvailable;
                return outcome;
            }
            if (manifestWhole) {
                m_log.AddUpdateLogEntry("软件升级");
                if (fetchVerified("upsoft/", Installer)) {
                    outcome.end = UpdateEnd::InstallerReady;
                    outcome.installer = m_temp / Installer;
                    return outcome;
                }
            }
            return failed();
        }
        bool anyFailed = false;
        for (const Package& p : Packages) {
            if (result[p.component] != '2') continue;
            if (m_job.cancelled()) return failed();
            m_log.AddUpdateLogEntry("升级木马库");
            if (!fetchVerified("data/", p.file)) {
                anyFailed = true;
                continue;
            }
            auto library = sevenZip();
            if (!library) return connectionError();
            fs::path target = *p.target ? m_s.programFolder / p.target : m_s.programFolder;
            if (!sevenzip::extractArchive(*library, m_temp / p.file, target).ok()) {
                anyFailed = true;
                continue;
            }
            fs::path upIni = m_s.programFolder / "up.ini";
            bool recordedOk =
                writeProfileString(upIni, "Ver", p.versionKey, (*manifest)[p.component]).ok() &&
                (!p.dateKey || writeProfileString(upIni, "Ver", p.dateKey, today).ok());
            anyFailed = anyFailed || !recordedOk;
        }
        if (anyFailed) return failed();
        return finish(UpdateEnd::Updated, FinalDialog{"温馨提示", "恭喜，已经成功升级。", true},
                      "恭喜，已经成功升级。");
    }

    // The library, loaded at its first use in this check; nothing when it can't be used.
    std::shared_ptr<sevenzip::Library> sevenZip() {
        if (!m_library) {
            try {
                m_library = sevenzip::Library::load(m_s.sevenZipLibrary);
            } catch (const sevenzip::LibraryUnavailable&) {
                return nullptr; // the check ends in its connection-error path
            }
        }
        return m_library;
    }

    bool fetch(const std::string& folder, const std::string& name) {
        return download(folder, name) == DownloadOutcome::Whole;
    }

    DownloadOutcome download(const std::string& folder, const std::string& name) {
        DownloadOutcome outcome = downloadFile(m_s.base + folder + name, m_temp / name, m_s.http,
                                               [this](std::int64_t done, std::int64_t total) {
                                                   m_job.report(done, total, "");
                                                   return !m_job.cancelled();
                                               });
        if (outcome == DownloadOutcome::NotWhole) unknownError();
        return outcome;
    }

    // The file and its signature; a missing or bad signature is a failed download.
    bool fetchVerified(const std::string& folder, const std::string& name) {
        if (!fetch(folder, name)) return false;
        std::string signature = name + ".sig";
        DownloadOutcome sig = download(folder, signature);
        if (sig == DownloadOutcome::Whole &&
            verifyFileSignature(m_temp / name, m_temp / signature, m_s.publicKey))
            return true;
        if (sig != DownloadOutcome::NotWhole && sig != DownloadOutcome::Cancelled)
            unknownError(); // a missing or bad signature: told as a download that went wrong
        return false;
    }

    void unknownError() {
        if (!m_s.quiet) m_dialogs.showMessage("错误", UnknownError, DialogIcon::Information);
    }

    UpdateOutcome finish(UpdateEnd end, FinalDialog dialog, std::string row) {
        UpdateOutcome outcome;
        outcome.end = end;
        outcome.finalRow = std::move(row);
        if (!m_s.quiet) outcome.dialog = std::move(dialog);
        return outcome;
    }

    UpdateOutcome failed() {
        return finish(UpdateEnd::PackageFailed,
                      FinalDialog{"温馨提示", "升级没有完成，请重新升级。", false},
                      "升级没有完成。");
    }

    UpdateOutcome connectionError() {
        UpdateOutcome outcome;
        outcome.end = UpdateEnd::NoManifest;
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
};

} // namespace

UpdateSettings updateSettingsOf(const fs::path& programFolder, HttpSettings http, bool quiet,
                                bool installSoftware) {
    ProductSettings product = ProductSettings::load(programFolder);
    UpdateSettings settings{programFolder,
                            product.value(ProductKeys::UpdateBase),
                            product.value(ProductKeys::UpdatePublicKey),
                            product.value(ProductKeys::SevenZipLibrary),
                            http,
                            quiet,
                            installSoftware};
    if (!settings.base.empty() && settings.base.back() != '/') settings.base += '/';
    return settings;
}

std::optional<std::int64_t> versionNumber(std::string_view text) {
    std::string digits;
    for (char c : text)
        if (c != '.') digits += c;
    std::size_t start = !digits.empty() && (digits[0] == '-' || digits[0] == '+') ? 1 : 0;
    std::size_t count = digits.size() - start;
    if (count == 0 || count > MaxVersionDigits) return std::nullopt;
    std::int64_t value = 0;
    for (std::size_t i = start; i < digits.size(); ++i) {
        if (digits[i] < '0' || digits[i] > '9') return std::nullopt;
        value = value * 10 + (digits[i] - '0');
    }
    return digits[0] == '-' ? -value : value;
}

std::string CompareVersions(const std::vector<std::string>& manifest,
                            const std::array<std::string, 5>& recorded) {
    std::string result = "11111";
    if (manifest.size() < 5) return result;
    for (std::size_t k = 0; k < 5; ++k) {
        auto offered = versionNumber(manifest[k]);
        if (!offered) break;
        auto installed = versionNumber(recorded[k]);
        if (!installed) break;
        if (*offered > *installed) result[k] = '2';
    }
    return result;
}

void UpdateLog::AddUpdateLogEntry(std::string text) {
    std::time_t now = std::chrono::system_clock::to_time_t(m_clock.now());
    std::tm local{};
    ::localtime_r(&now, &local);
    char time[16];
    std::strftime(time, sizeof time, " %H:%M:%S", &local);
    std::lock_guard guard(m_lock);
    m_rows.push_back(UpdateRow{std::move(text), formatShortDate(m_clock.today()) + time});
}

UpdateOutcome RunUpdateCheck(const UpdateSettings& settings, platform::Dialogs& dialogs,
                             const platform::Clock& clock, UpdateLog& log, JobControl& job) {
    return Check(settings, dialogs, clock, log, job).run();
}

} // namespace veskar::console
