#pragma once

#include "common/CustomFolderDialogModel.h"
#include "common/SpecialFolders.h"
#include "console/DetectionModel.h"
#include "console/HistoryModel.h"
#include "console/SettingsModel.h"
#include "console/SnapshotModel.h"
#include "console/StatusLabels.h"
#include "console/SubmissionModel.h"
#include "console/UpdateModel.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/DriveMap.h"
#include "platform/Launcher.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace veskar::console {

// The tabs of the main window, by index.
enum Tab : int {
    ScanTab = 0,
    DetectionTab = 1,
    SubmitTab = 2,
    UpdateTab = 3,
    SnapshotTab = 4,
    SettingsTab = 5,
    HistoryTab = 6,
    ContactTab = 7,
};
inline constexpr int TabCount = 8;

enum class WindowState { Normal, Minimized, Maximized };

inline constexpr std::string_view QuickScanMode = "快速扫描";
inline constexpr std::string_view FullScanMode = "全盘扫描";
inline constexpr std::string_view CustomScanMode = "自定义扫描";

// What the console's main window and tray show, as the model keeps it.
struct ConsoleView {
    int tab = ScanTab;
    VersionLabels versions;
    ScanLabels scans;
    bool windowVisible = false;
    WindowState windowState = WindowState::Normal;
    WindowState keptState = WindowState::Normal; // the window's Tag while hidden
    bool trayVisible = true;
    int balloonTimeoutMs = 2000;
    int balloonsShown = 0;
    bool updateTimerArmed = false; // the 15-minute automatic update check
    bool quitRequested = false;    // the installer was started: the console ends
};

struct ConsoleServices {
    platform::Dialogs& dialogs;
    platform::Launcher& launcher;
    const platform::Clock& clock;
    // Whether the desktop has a tray host; without one the icon counts as not visible.
    bool trayAvailable = true;
    // The running console executable (for the autostart entry).
    std::filesystem::path program;
    // Sends the submission and detection tabs' samples; by default to the sample server of
    // product.ini.
    SampleSender sampleSender = {};
    // Where the detection lists the processes.
    std::filesystem::path procRoot = "/proc";
    // Dialogs a job's thread may use (the update check's download message); the plain
    // dialogs when null.
    platform::Dialogs* workerDialogs = nullptr;
    HttpSettings http = {};
};

// The console "Veskar反木马 4.3 简体中文版" without its widgets: the start-up sequence, the
// tabs, the tray and the ways the window hides and the program ends, the three scans with
// the update reminder, and the information dialog.
class ConsoleModel {
public:
    ConsoleModel(std::filesystem::path programFolder, ConsoleServices services);

    // The start-up sequence, in its order; `arguments` without the program's own name.
    void startUp(const std::vector<std::string>& arguments);

    // The restore step: shows the window in the state it had, in front.
    void restoreMainWindow();
    // Any restore of the window (from the tray, the task bar, a second start): loads every
    // web panel again while the last document to complete was not the site's.
    void reloadFailedWebPanels();
    // Selects a tab; an index outside 0 to 7 is ignored.
    void selectTab(int tab);
    // The window's close: hides it to the tray unless the program is ending or there is no
    // tray icon. True when the close is allowed (the program then ends).
    bool acceptClose();
    // The desktop's log-out: the program ends without hiding.
    void endSession();
    // Tray "关闭": asks "您确定要退出吗？"; true when the program is to end.
    bool quitWithConfirmation();
    // Keeps the window state the user set (minimised, say).
    void setWindowState(WindowState state) { m_view.windowState = state; }

    // The scans, from the big buttons (with the update reminder) or the tray (without).
    void quickScan(bool withReminder);
    void fullScan(bool withReminder);
    void customScan(bool withReminder);
    // "点击这里升级" and the tray's "智能升级": the update tab and, when the check button is
    // enabled, its check.
    void showUpdates();
    // "升级检测": disarms the automatic check and starts a check unless one runs.
    void checkForUpdates();
    bool updateCheckEnabled() const { return m_update->checkEnabled(); }
    // The automatic check 15 minutes after start: the same check without dialogs.
    void automaticUpdateCheck();
    // On the window thread when the check's job is done: the labels, the closing dialog and
    // row, and the installer (then the console ends). False while it runs.
    bool finishUpdate();
    // The information dialog; tab 0 is shown after it closes.
    void showInfoDialog(const std::string& caption, const std::string& text);
    // The maker's web site ("访问官方网站").
    void openWebSite();
    std::string webSiteAddress() const;

    // Shows the custom-scan folder dialog modally (the window sets it).
    std::function<void()> showCustomFolders;
    // Loads every web panel (the window sets it).
    std::function<void()> loadWebPanels;
    // A panel's document completed with this title: sets or clears the web-panels flag.
    // True when the document is the site's page; otherwise the panel shows the failure text.
    bool webDocumentComplete(std::string_view title);
    bool webPanelsLoaded() const { return m_webPanelsLoaded; }
    const std::string& webHost() const { return m_webHost; }

    const ConsoleView& view() const { return m_view; }
    SettingsModel& settings() { return *m_settings; }
    HistoryModel& history() { return *m_history; }
    SnapshotModel& snapshot() { return *m_snapshot; }
    DetectionModel& detection() { return *m_detection; }
    UpdateModel& update() { return *m_update; }
    SubmissionModel& submission() { return *m_submission; }
    CustomFolderDialogModel& customFolders() { return *m_customFolders; }
    const platform::DriveMap& drives() const { return m_drives; }
    const SpecialFolderList& folders() const { return m_folders; }
    const std::filesystem::path& programFolder() const { return m_programFolder; }
    // The custom dialog's start action: the scanner with "b".
    void startCustomScan();

private:
    SampleSender sampleSender() const;
    void launchScanner(const std::string& argument);
    void record(std::string_view mode);
    // True when the scan roots were written; otherwise tells the user.
    bool handedOver(const Result<void>& written);
    bool remindFirst(bool withReminder);

    std::filesystem::path m_programFolder;
    ConsoleServices m_services;
    ConsoleView m_view;
    platform::DriveMap m_drives;
    SpecialFolderList m_folders{};
    std::string m_webHost;
    std::unique_ptr<SettingsModel> m_settings;
    std::unique_ptr<HistoryModel> m_history;
    std::unique_ptr<SnapshotModel> m_snapshot;
    std::unique_ptr<DetectionModel> m_detection;
    std::unique_ptr<UpdateModel> m_update;
    std::unique_ptr<SubmissionModel> m_submission;
    std::unique_ptr<CustomFolderDialogModel> m_customFolders;
    bool m_shutDown = false;
    bool m_webPanelsLoaded = true;
    bool m_quiet = false;
};

} // namespace veskar::console
