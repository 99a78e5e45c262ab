#pragma once

#include "common/HttpDownload.h"
#include "common/Job.h"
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

// A version as the check compares it: the text without its dots, as an integer; nothing for
// a text that is not one (an empty text, letters, more than 18 digits).
std::optional<std::int64_t> versionNumber(std::string_view text);

// Character k is "2" when manifest line k is greater than recorded version k, else "1"; the
// comparison stops at the first text that is not a number, and fewer than five manifest
// lines give "11111".
std::string CompareVersions(const std::vector<std::string>& manifest,
                            const std::array<std::string, 5>& recorded);

// A row of the update list "ListView_Up": what happened and when.
struct UpdateRow {
    std::string text;
    std::string time;
};

// The rows a running check adds; filled on the job's thread, read on the window's.
class UpdateLog {
public:
    explicit UpdateLog(const platform::Clock& clock) : m_clock(clock) {}
    void AddUpdateLogEntry(std::string text);
    std::vector<UpdateRow> rows() const {
        std::lock_guard guard(m_lock);
        return m_rows;
    }

private:
    const platform::Clock& m_clock;
    mutable std::mutex m_lock;
    std::vector<UpdateRow> m_rows;
};

struct UpdateSettings {
    std::filesystem::path programFolder;
    std::string base;      // ends with "/"
    std::string publicKey; // base64 of the Ed25519 key that signs packages and installer
    std::filesystem::path sevenZipLibrary;
    HttpSettings http;
    bool quiet = false;          // no dialogs: rows only
    bool installSoftware = true; // fetch the installer of a newer software version
};

// The settings of a program folder's product.ini [update] (the base ends with "/").
UpdateSettings updateSettingsOf(const std::filesystem::path& programFolder, HttpSettings http,
                                bool quiet, bool installSoftware);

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
    PackageFailed,     // a package or the installer did not arrive, verify or unpack
    NoManifest,        // the server could not be reached, or the library is missing
    InstallerReady,    // start `installer`, then end the console
    SoftwareAvailable, // a newer software version that was not fetched
};

struct UpdateOutcome {
    UpdateEnd end = UpdateEnd::UpToDate;
    std::optional<FinalDialog> dialog; // then `finalRow` is added
    std::optional<std::string> finalRow;
    std::filesystem::path installer;
    std::string softwareVersion; // manifest line 3
};

// The update check, on a job's thread: the manifest, the comparison, then the installer or
// the packages, each downloaded with its signature, verified and unpacked before its version
// is recorded. The download message "未知错误! 请重新升级。" goes through `dialogs` (the
// window's must be safe to call from this thread); the closing dialog and row come back in
// the outcome. "Temp\up.txt" is gone when it returns.
UpdateOutcome RunUpdateCheck(const UpdateSettings& settings, platform::Dialogs& dialogs,
                             const platform::Clock& clock, UpdateLog& log, JobControl& job);

} // namespace veskar::console
