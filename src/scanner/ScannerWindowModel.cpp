/*
 * Keeps the scanner window's state without its widgets and drives a ScanEngine through it. The
 * constructor loads settings, drives, special folders and the signature store, then builds the
 * device opener, driver control, engine and result rows in that order. Mode choices write the root
 * list file that startScan reads. refreshScanView is the periodic tick: it copies engine progress
 * into the view, publishes pending rows and applies the events the workers queued. The destructor
 * tears down in reverse, so no worker outlives the store it reads.
 */
#include "scanner/ScannerWindowModel.h"

#include "scanner/QuarantineStore.h"
#include "scanner/ScanHistory.h"

#include "common/ProductSettings.h"
#include "common/ProgramNames.h"
#include "common/SettingFile.h"
#include "platform/AsciiCase.h"
#include "scanner/PublishPendingRows.h"
#include "scanner/RightClickTargets.h"
#include "scanner/ScanRoots.h"
#include "scanner/UpdateReminder.h"

namespace veskar::scanner {

namespace fs = std::filesystem;

// An out-of-range mode gets an empty caption.
std::string modeCaption(ScanMode mode) {
    switch (mode) {
    case ScanMode::Quick:
        return "快速扫描";
    case ScanMode::Custom:
        return "自定义扫描";
    case ScanMode::Full:
        return "全盘扫描";
    }
    return {};
}

ScannerWindowModel::ScannerWindowModel(fs::path programFolder, ScannerServices services)
    : m_programFolder(std::move(programFolder)), m_services(std::move(services)) {
    ProductSettings settings = ProductSettings::load(m_programFolder);
    m_drives = settings.drives();
    m_folders = settings.specialFolders();
    StoreLoad load = LoadSignatureStore(
        m_programFolder,
        StoreOptions{settings.value(ProductKeys::ZipPassword), settings.maxListBytes()}, m_folders);
    m_store = std::move(load.store);
    // The window opens all the same; the lists after the failed one stay empty.
    if (load.error)
        m_services.dialogs.showMessage("错误", *load.error, platform::DialogIcon::Error);
    m_view.suspiciousHint =
        "我们强烈建议您上报这些可疑文件，如果我们分析确认是木马病毒，下次升级即可清除。";
    m_heuristic = ReadSettingBool(m_programFolder, HeuristicSettingKey);

    // The device opener needs the drive map, so it is made only after the settings are read.
    // m_devices is declared before m_driver, so it is also destroyed after the driver that holds a
    // reference to it.
    m_devices = m_services.devices(m_drives);
    m_driver = std::make_unique<DriverControl>(m_services.serviceManager, *m_devices,
                                               m_programFolder, m_drives);
    m_engine = std::make_unique<ScanEngine>(m_programFolder, m_drives, m_folders, m_store);
    removeStaleQuarantineTemporaries(m_programFolder,
                                     openQuarantineFolder(m_folders, m_drives, false).get());
    removeStaleHistoryTemporaries(m_programFolder);
    // The rows come last because they are built from the engine's listed paths.
    m_rows = std::make_unique<ResultRows>(m_engine->listedPaths());
}

ScannerWindowModel::~ScannerWindowModel() {
    // The rows go first, then the engine, then the driver. The store is freed last, once nothing
    // that reads it remains.
    m_rows.reset();
    m_engine.reset(); // ends every worker before the lists they read go away
    m_driver->shutDown();
    FreeSignatureStore(m_store);
}

bool ScannerWindowModel::handleCommandLine(const std::vector<std::string>& arguments) {
    if (m_commandLineHandled) return true;
    m_commandLineHandled = true;
    for (const auto& argument : arguments) {
        // Arguments are compared in upper case, so "a" acts like "A". Each argument starts a
        // session of its own, and any unknown word starts a full scan.
        std::string word = platform::asciiUpperCopy(argument);
        if (word == "A") {
            checkMode(ScanMode::Quick);
        } else if (word == "B") {
            checkMode(ScanMode::Custom);
        } else if (word == "YOUJIAN") {
            if (ShouldUpdateFirst(m_programFolder, m_services.dialogs, m_services.clock)) {
                m_services.launcher.startProgram(
                    platform::programExecutable(m_programFolder, Program::Console), {});
                // The remaining arguments are dropped, and no scan starts.
                return false;
            }
            // The count is reset before PrepareRightClickTargets fills it. If that step fails, the
            // message is shown but the custom scan still starts.
            m_engine->rightClickFileCount = 0;
            if (auto r = PrepareRightClickTargets(m_programFolder, m_drives,
                                                  m_engine->rightClickFileCount);
                !r)
                m_services.dialogs.showMessage("错误", r.error().message,
                                               platform::DialogIcon::Error);
            checkMode(ScanMode::Custom);
        } else {
            checkMode(ScanMode::Full);
        }
        startScan();
    }
    return true;
}

void ScannerWindowModel::checkMode(ScanMode mode) {
    // Choosing the current mode again does nothing, so the root file isn't rewritten and the
    // custom-folder dialog doesn't reopen. If writing the roots fails, the new mode still stays
    // set.
    if (m_view.mode == mode) return;
    m_view.mode = mode;
    switch (mode) {
    case ScanMode::Quick:
        reportFailure(WriteQuickScanRoots(m_programFolder, m_folders));
        break;
    case ScanMode::Full:
        reportFailure(WriteFullScanRoots(m_programFolder, m_drives));
        break;
    case ScanMode::Custom:
        if (showCustomFolders) showCustomFolders();
        break;
    }
}

void ScannerWindowModel::reportFailure(const Result<void>& result) {
    if (!result)
        m_services.dialogs.showMessage("错误", result.error().message, platform::DialogIcon::Error);
}

void ScannerWindowModel::setSpeed(ScanSpeed speed) {
    m_view.speed = speed;
    m_engine->setSpeed(speed);
}

void ScannerWindowModel::toggleScan() {
    switch (m_view.scanState) {
    case ScanState::Idle:
        startScan();
        break;
    case ScanState::Running:
        pauseScan();
        break;
    case ScanState::Paused:
        resumeScan();
        break;
    }
}

// startScan does not check the scan state; toggleScan calls it only from Idle. The roots are read
// from the file at this point, so the last mode chosen before the start decides what is scanned.
void ScannerWindowModel::startScan() {
    m_view.timerEnabled = true;
    m_rows->clearDetections();
    m_rows->clearSuspicious();
    m_view.stopEnabled = true;
    m_view.memo.push_back("您选择了 " + modeCaption(m_view.mode));
    SessionRequest request;
    request.roots = readRootList(m_programFolder);
    request.heuristic = m_heuristic;
    request.endDelay = sessionEndDelay;
    // The view's speed is passed on again before the session starts, so a speed set while idle
    // also takes effect.
    m_engine->setSpeed(m_view.speed);
    m_engine->startSession(std::move(request));
    m_view.scanState = ScanState::Running;
    updateRowLabels();
}

void ScannerWindowModel::pauseScan() {
    m_engine->pauseSession();
    m_view.scanState = ScanState::Paused;
}

void ScannerWindowModel::resumeScan() {
    m_engine->resumeSession();
    m_view.scanState = ScanState::Running;
}

void ScannerWindowModel::stopScan() {
    m_engine->stopSession();
    // With the timer off, the tick stops copying progress. Queued events are still applied.
    m_view.timerEnabled = false;
    m_view.scanState = ScanState::Idle;
    m_view.pathLabel = "已经停止扫描!";
    m_view.stopEnabled = false;
}

void ScannerWindowModel::updateRowLabels() {
    m_view.detectionsLabel = std::to_string(m_rows->detections().size());
    m_view.suspiciousLabel = std::to_string(m_rows->suspicious().size());
}

void ScannerWindowModel::refreshScanView() {
    if (m_view.timerEnabled) {
        ScanProgress p = m_engine->progress();
        // While the location check runs, the bar counts location entries, and the examined label
        // keeps its last value.
        if (p.locationRunning) {
            m_view.progressMax = p.locationEntryTotal;
            m_view.progressPosition = p.locationEntriesChecked;
        } else {
            m_view.examinedLabel = std::to_string(p.examinedFileCount);
            m_view.progressMax = p.totalFileCount;
            m_view.progressPosition = p.examinedFileCount;
        }
        m_view.totalLabel = std::to_string(p.totalFileCount);
        m_view.pathLabel = p.currentPath;
        PublishPendingRows(*m_engine, *m_rows);
        updateRowLabels();
    }
    // Events are applied even when the timer is off, so memo lines and the end of a stopped
    // session still reach the view.
    applyUiEvents();
}

void ScannerWindowModel::applyUiEvents() {
    for (const UiEvent& event : m_engine->takeUiEvents()) {
        switch (event.kind) {
        case UiEventKind::MemoLine:
            m_view.memo.push_back(event.text);
            break;
        case UiEventKind::PathLabel:
            m_view.pathLabel = event.text;
            break;
        case UiEventKind::SessionEnded:
            // Only the state goes idle here; the refresh keeps running until a TimerOff event
            // arrives.
            m_view.scanState = ScanState::Idle;
            break;
        case UiEventKind::TimerOff:
            // What the workers found after the last tick (after a stop too: the right-click
            // files are examined to the end) is shown before the refresh stops.
            PublishPendingRows(*m_engine, *m_rows);
            updateRowLabels();
            m_view.timerEnabled = false;
            break;
        }
    }
}

} // namespace veskar::scanner
