#pragma once

#include "common/HttpDownload.h"
#include "common/Job.h"
#include "common/UpdateManifest.h"
#include "console/PackageInstall.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veskar::console {

using veskar::CompareVersions;
using veskar::versionNumber;

// A row of the update list "ListView_Up": what happened and when.
struct UpdateRow {
    std::string text;
    std::string time;
};

// The rows a running check adds; filled on the job's thread, read on the window's.
class UpdateLog {
public:
    explicit UpdateLog(const platform::Clock& clock) : m_clock(clock) {}
    void addUpdateLogEntry(std::string text);
    std::vector<UpdateRow> rows() const { return rowsFrom(0); }
    // The rows from index `first` on: what came after the ones already taken.
    std::vector<UpdateRow> rowsFrom(std::size_t first) const {
        std::lock_guard guard(m_lock);
        if (first >= m_rows.size()) return {};
        return {m_rows.begin() + static_cast<std::ptrdiff_t>(first), m_rows.end()};
    }

private:
    const platform::Clock& m_clock;
    mutable std::mutex m_lock;
    std::vector<UpdateRow> m_rows;
};

struct UpdateSettings {
    std::filesystem::path programFolder;
    std::string base;      // ends with "/"
    std::string publicKey; // base64 of the Ed25519 key that signs the manifest and releases
    std::filesystem::path sevenZipLibrary;
    HttpSettings http;
    bool quiet = false;          // no dialogs: rows only
    bool installSoftware = true; // fetch the installer of a newer software version
    bool waitForLock = true;     // wait while another check runs (else end as Busy)
    int maxAgeDays = 14;         // a manifest issued longer ago is reported; 0: never
    std::int64_t maxPackageBytes = 512ll << 20;
    sevenzip::ExtractLimits unpackLimits;
};

// The settings of a program folder's product.ini [update] (the base ends with "/").
UpdateSettings updateSettingsOf(const std::filesystem::path& programFolder, HttpSettings http,
                                bool quiet, bool installSoftware);

// What makes a program folder unfit for a check, in words for the command line: a missing
// folder, a product.ini that names no usable server or key; nothing when it is fit.
std::optional<std::string> updateSettingsProblem(const std::filesystem::path& programFolder);

// The dialog that ends a check, shown on the window's thread after it: an information
// dialog (it turns the window to its first tab) or a warning.
struct FinalDialog {
    std::string caption;
    std::string text;
    bool information = true;
};

enum class UpdateEnd {
    UpToDate,
    Updated,
    PackageFailed,   // a package or the installer did not arrive, verify, unpack or load
    NoManifest,      // the server could not be reached, or the library is missing
    ManifestRefused, // the manifest's signature is missing or bad
    InstallerReady,  // start `installer`, then end the console
    Busy,            // another check of the program folder runs
};

// A package (or the installer) that failed, and why.
struct PackageFailure {
    std::string file;
    FailureReason reason = FailureReason::None;
    std::string detail;
};

struct UpdateOutcome {
    UpdateEnd end = UpdateEnd::UpToDate;
    std::optional<FinalDialog> dialog; // then `finalRow` is added
    std::optional<std::string> finalRow;
    std::filesystem::path installer;
    std::string softwareVersion; // manifest line 3, when it is newer and was not fetched
    std::string manifestProblem; // why there is no usable manifest
    std::vector<PackageFailure> failures;
    std::optional<std::chrono::year_month_day> staleIssued; // an old manifest's issued= date
};

// How a check ends that did not finish its packages: "升级没有完成，请重新升级。" (unless it
// runs quietly) and the row "升级没有完成。".
UpdateOutcome unfinishedUpdate(UpdateOutcome outcome, bool quiet);

// The update check, on a job's thread: the update lock of the program folder, the switch an
// earlier check left unfinished, the manifest with its signature, the comparison, then the
// installer or the packages, each downloaded with its signed statement, verified, unpacked,
// tested and switched in before its version is recorded. Without `installSoftware` a newer
// software version is only named and the data packages are fetched all the same. The download
// message "未知错误! 请重新升级。" goes through `dialogs` (the window's must be safe to call from
// this thread); the closing dialog and row come back in the outcome. "Temp\up.txt" is gone when it
// returns.
UpdateOutcome RunUpdateCheck(const UpdateSettings& settings, platform::Dialogs& dialogs,
                             const platform::Clock& clock, UpdateLog& log, JobControl& job);

} // namespace veskar::console
