#pragma once

#include "common/SpecialFolders.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/DriveMap.h"
#include "platform/Launcher.h"
#include "platform/ServiceManager.h"
#include "scanner/DriverControl.h"
#include "scanner/ResultRows.h"
#include "scanner/ScanEngine.h"
#include "scanner/SignatureStore.h"

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace veskar::scanner {

enum class ScanMode { Quick, Custom, Full };

// Where the scan stands; the window's start button shows it ("开始扫描", "暂停扫描",
// "继续扫描").
enum class ScanState { Idle, Running, Paused };

// What the scanner window shows, as the model keeps it.
struct ScannerView {
    ScanState scanState = ScanState::Idle;
    bool stopEnabled = false;
    ScanMode mode = ScanMode::Custom;
    ScanSpeed speed = ScanSpeed::Fast;
    std::vector<std::string> memo{"请选择扫描类型..."};
    int progressMax = 100;
    int progressPosition = 1;
    std::string totalLabel = "0";
    std::string detectionsLabel = "0";
    std::string suspiciousLabel = "0";
    std::string examinedLabel = "0";
    std::string pathLabel = ".....";
    bool timerEnabled = false;
    bool selectAll = true;
    std::string suspiciousHint;
};

// The services the scanner window uses from its host.
struct ScannerServices {
    platform::Dialogs& dialogs;
    platform::Launcher& launcher;
    const platform::Clock& clock;
    platform::ServiceControlManager& serviceManager;
    // Opens the removal driver's device; made once the drive map is known.
    std::function<std::unique_ptr<platform::DeviceOpener>(const platform::DriveMap&)> devices;
};

std::string modeCaption(ScanMode mode);

// The scanner window without its widgets: window creation, the scan buttons and modes, the
// 100 ms refresh, the command line and teardown. The result actions are in ResultActions.
class ScannerWindowModel {
public:
    ScannerWindowModel(std::filesystem::path programFolder, ScannerServices services);
    ~ScannerWindowModel();
    ScannerWindowModel(const ScannerWindowModel&) = delete;
    ScannerWindowModel& operator=(const ScannerWindowModel&) = delete;

    const ScannerView& view() const { return m_view; }
    ScannerView& view() { return m_view; }
    ResultRows& rows() { return *m_rows; }
    ScanEngine& engine() { return *m_engine; }
    DriverControl& driver() { return *m_driver; }
    const SignatureStore& store() const { return m_store; }
    const platform::DriveMap& drives() const { return m_drives; }
    const SpecialFolderList& folders() const { return m_folders; }
    const std::filesystem::path& programFolder() const { return m_programFolder; }
    ScannerServices& services() { return m_services; }
    bool heuristic() const { return m_heuristic; }

    // Runs the window's custom-folder dialog when the custom mode is chosen by a click.
    std::function<void()> showCustomFolders;
    // The pause between a session's last file and its end message.
    std::chrono::milliseconds sessionEndDelay{1000};

    // Handles the command line once (later calls do nothing). False when the window must
    // close (the user chose to update first).
    bool handleCommandLine(const std::vector<std::string>& arguments);

    // The start button: starts, pauses or resumes by the scan's state.
    void toggleScan();
    // Starts a session over the roots of path.ls, emptying both views first.
    void startScan();
    void pauseScan();
    void resumeScan();
    // "停止扫描".
    void stopScan();
    // Checks a mode button; its click handler runs only when it was not checked.
    void checkMode(ScanMode mode);
    void setSpeed(ScanSpeed speed);
    // The 100 ms tick: counters, labels, new rows, and what the workers asked for.
    void refreshScanView();
    // Row counts and label texts after the user changed rows.
    void updateRowLabels();

private:
    void applyUiEvents();
    // Tells the user of a file that could not be written.
    void reportFailure(const Result<void>& result);

    std::filesystem::path m_programFolder;
    ScannerServices m_services;
    ScannerView m_view;
    platform::DriveMap m_drives;
    SpecialFolderList m_folders;
    SignatureStore m_store;
    bool m_heuristic = true;
    bool m_commandLineHandled = false;
    std::unique_ptr<platform::DeviceOpener> m_devices;
    std::unique_ptr<DriverControl> m_driver;
    std::unique_ptr<ScanEngine> m_engine;
    std::unique_ptr<ResultRows> m_rows;
};

} // namespace veskar::scanner
