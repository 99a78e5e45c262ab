#pragma once

#include "guard/FolderWatch.h"
#include "guard/Notifier.h"
#include "platform/Clock.h"
#include "platform/Launcher.h"
#include "platform/ServiceManager.h"
#include "scanner/ScannerWindowModel.h"
#include "scanner/cli/ConsoleDialogs.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace veskar::guard {

inline constexpr std::string_view GuardLogName = "guard.log";

struct GuardOptions {
    // How long a file must be left alone before it is examined: after it was closed or
    // moved in, and after a write while it is still open (a writer that pauses).
    std::chrono::milliseconds closedDelay{25};
    std::chrono::milliseconds writingDelay{300};
    // How long the data files must be left alone before the lists are loaded again.
    std::chrono::milliseconds reloadDelay{300};
    std::size_t maxWatches = 0; // 0: the kernel's limit only
};

// What the guard did about one file, as guard.log says it.
inline constexpr std::string_view GuardQuarantined = "已隔离";
inline constexpr std::string_view GuardQuarantineFailed = "隔离失败";
inline constexpr std::string_view GuardReported = "已提示";

// Watches the drives' folders that matter and examines each file written or moved in once
// it has settled, with the scanner's own examination and store. A detection is notified,
// logged to guard.log and, with product.ini [guard] action=quarantine, quarantined and
// removed as "隔离并清除" does; a suspicious file is notified and logged only.
class Guard {
public:
    Guard(std::filesystem::path programFolder, GuardOptions options, Notifier& notifier,
          std::ostream& err);
    ~Guard();

    // Loads the store and starts watching; false when nothing can be watched.
    bool start();
    // Runs until `stop` is set (checked at least every 200 ms).
    void run(const std::atomic<bool>& stop);
    // One round: waits up to `wait` for events, then examines the files that settled.
    void step(std::chrono::milliseconds wait);

private:
    using Clock = std::chrono::steady_clock;
    void loadModel();
    void watchStoreFiles();
    void examine(const std::filesystem::path& native);
    void act(const scanner::Detection& detection);
    // Quarantines and removes the file as "隔离并清除" does; what was done.
    std::string_view quarantine(const scanner::Detection& detection);
    // The actions chosen in notifications: "隔离并清除" quarantines, "忽略" forgets.
    void takeActions();
    void log(const std::string& threat, const std::string& path, std::string_view done);
    void warn(const std::string& text);

    std::filesystem::path m_programFolder;
    GuardOptions m_options;
    Notifier& m_notifier;
    std::ostream& m_err;
    scanner::cli::ConsoleDialogs m_dialogs;
    platform::DesktopLauncher m_launcher;
    platform::SystemClock m_clock;
    std::unique_ptr<platform::ServiceControlManager> m_services;
    std::unique_ptr<scanner::ScannerWindowModel> m_model;
    bool m_quarantine = false;
    FolderWatch m_watch;
    FolderWatch m_storeWatch;
    std::map<std::filesystem::path, Clock::time_point> m_pending;
    std::optional<Clock::time_point> m_reloadAt;
    // The stamp each reported file had when it was examined: a file closed again unchanged
    // is not examined (nor reported) twice.
    std::map<std::filesystem::path, platform::FileStamp> m_examined;
    // The detections whose notifications offer actions, by notification id.
    std::map<std::uint32_t, scanner::Detection> m_offered;
};

} // namespace veskar::guard
