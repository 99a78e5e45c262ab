/*
 * Ties the console's sub-models together and keeps the window's view state. The constructor reads
 * the product settings and builds each tab's model over shared references to the drive map and
 * special folders. startUp then loads settings, labels and folders. Each scan runs remindFirst,
 * writes its roots, launches the scanner and records the scan, in that order. Update checks pass
 * m_quiet to the update model, and finishUpdate reads the result on the window thread. m_shutDown
 * decides whether a close hides the window or ends the program.
 */
#include "console/ConsoleModel.h"

#include "common/HandOffFiles.h"
#include "common/ProductSettings.h"
#include "common/ProgramNames.h"
#include "common/ScanRootFiles.h"
#include "common/SettingFile.h"
#include "common/ShortDate.h"
#include "console/ShellMenu.h"
#include "console/UpdateReminder.h"
#include "console/UserMessages.h"
#include "console/WebPanels.h"
#include "platform/AtomicFile.h"
#include "platform/Launcher.h"
#include "platform/ProgramFolder.h"

#include <utility>

namespace veskar::console {

using platform::DialogIcon;

ConsoleModel::ConsoleModel(std::filesystem::path programFolder, ConsoleServices services)
    : m_programFolder(std::move(programFolder)), m_services(std::move(services)) {
    ProductSettings product = ProductSettings::load(m_programFolder);
    m_drives = product.drives();
    m_webHost = product.value(ProductKeys::WebHost);
    // The product settings are loaded once here for the drives, the web host and the autostart
    // folder. The special folders are read again later in startUp.
    m_settings = std::make_unique<SettingsModel>(
        m_programFolder, m_services.dialogs,
        SettingsActions{product.value(ProductKeys::AutostartFolder), m_services.program,
                        m_programFolder / ShellMenuLibraryName});
    m_history = std::make_unique<HistoryModel>(m_programFolder, m_services.dialogs);
    m_customFolders =
        std::make_unique<CustomFolderDialogModel>(m_programFolder, m_services.dialogs);
    m_snapshot = std::make_unique<SnapshotModel>(
        SnapshotModel::Context{m_programFolder, m_drives, m_folders, m_services.dialogs,
                               m_services.launcher, m_services.clock});
    m_detection = std::make_unique<DetectionModel>(
        DetectionModel::Context{m_programFolder, m_drives, m_folders, m_services.dialogs,
                                [this](const std::string& caption, const std::string& text) {
                                    showInfoDialog(caption, text);
                                },
                                sampleSender(), m_services.procRoot});
    m_submission = std::make_unique<SubmissionModel>(
        SubmissionModel::Context{m_services.dialogs,
                                 [this](const std::string& caption, const std::string& text) {
                                     showInfoDialog(caption, text);
                                 },
                                 sampleSender(), m_drives});
    // A job's thread gets the worker dialogs when they are given; otherwise it falls back to the
    // window's own dialogs.
    m_update = std::make_unique<UpdateModel>(UpdateModel::Context{
        m_programFolder, m_services.workerDialogs ? *m_services.workerDialogs : m_services.dialogs,
        m_services.clock, m_services.http});
    // Without a tray host the icon can't be seen: the program behaves as without an icon.
    m_view.trayVisible = m_services.trayAvailable;
}

// An injected sender wins. The default captures the program folder by value, so it stays usable on
// a job's thread after the call.
SampleSender ConsoleModel::sampleSender() const {
    if (m_services.sampleSender) return m_services.sampleSender;
    return [folder = m_programFolder](const std::vector<std::filesystem::path>& files,
                                      const std::string& email, JobControl& job) {
        return submitSamples(folder, sampleServerOf(folder), files, email, job);
    };
}

void ConsoleModel::startUp(const std::vector<std::string>& arguments) {
    // Temporaries of the console's writes killed in an earlier run; up.ini's only now, before
    // the updater can write it.
    platform::removeStaleTemporaries(m_programFolder, [](std::string_view name) {
        return platform::isTemporaryOf(name, HandOff::UpdateInfo) ||
               platform::isTemporaryOf(name, ScanRecordName) ||
               platform::isTemporaryOf(name, SettingFileName);
    });
    // History and settings load before the web panels, so the update timer flag reflects the saved
    // settings before any panel loads.
    m_history->loadAtStart();
    m_submission->resetAtStart(); // the upload groups show only while a submission runs
    m_view.versions = RefreshVersionLabels(m_programFolder);
    m_view.scans = RefreshScanLabels(m_programFolder);
    m_view.updateTimerArmed = m_settings->loadSettings();
    m_view.tab = ScanTab;
    if (loadWebPanels) loadWebPanels();
    m_webPanelsLoaded = true;
    // The sub-models built in the constructor hold references to m_folders, so they see this list
    // from here on.
    m_folders = ProductSettings::load(m_programFolder).specialFolders();
    m_shutDown = false;
    m_quiet = false;
    m_webPanelsLoaded = true;
    // A start with any argument, and a tray to hide in, keeps the window hidden and counts one
    // balloon shown.
    if (!arguments.empty() && m_view.trayVisible) {
        // Started by the autostart entry ("/EN", or any argument): hidden in the tray.
        m_view.windowVisible = false;
        ++m_view.balloonsShown;
    } else {
        m_view.windowVisible = true;
    }
}

void ConsoleModel::restoreMainWindow() {
    m_view.windowVisible = true;
    // The state saved by acceptClose is put back, so a window that was maximised when hidden comes
    // back maximised.
    m_view.windowState = m_view.keptState;
    reloadFailedWebPanels();
}

void ConsoleModel::reloadFailedWebPanels() {
    if (!m_webPanelsLoaded && loadWebPanels) loadWebPanels();
}

bool ConsoleModel::webDocumentComplete(std::string_view title) {
    // Any document whose title isn't the site's page clears the flag, so the next restore reloads
    // every panel.
    m_webPanelsLoaded = isSitePage(title);
    return m_webPanelsLoaded;
}

void ConsoleModel::selectTab(int tab) {
    if (tab >= 0 && tab < TabCount) m_view.tab = tab;
}

bool ConsoleModel::acceptClose() {
    // Without a tray icon, or once endSession or an installer start has set m_shutDown, the close
    // goes through.
    if (!m_view.trayVisible || m_shutDown) return true;
    // The window is reset to Normal while hidden. Its previous state is kept for
    // restoreMainWindow, and a 1000 ms balloon is counted.
    m_view.keptState = m_view.windowState;
    m_view.windowState = WindowState::Normal;
    m_view.balloonTimeoutMs = 1000;
    ++m_view.balloonsShown;
    m_view.windowVisible = false;
    return false;
}

void ConsoleModel::endSession() {
    m_shutDown = true;
}

bool ConsoleModel::quitWithConfirmation() {
    return m_services.dialogs.askOkCancel("提示", "您确定要退出吗？", DialogIcon::Information);
}

void ConsoleModel::launchScanner(const std::string& argument) {
    // Whether it started is not examined: the scan is recorded all the same.
    m_services.launcher.startProgram(platform::programExecutable(m_programFolder, Program::Scanner),
                                     {argument});
}

void ConsoleModel::record(std::string_view mode) {
    // A failed record shows an error naming the record file. The scan labels are refreshed either
    // way.
    if (auto r = RecordScan(m_programFolder, std::string(mode),
                            formatShortDate(m_services.clock.today()));
        !r)
        m_services.dialogs.showMessage(
            "错误",
            fileFailureMessage(m_programFolder, m_programFolder / ScanRecordName, r.error()),
            DialogIcon::Error);
    m_view.scans = RefreshScanLabels(m_programFolder);
}

bool ConsoleModel::remindFirst(bool withReminder) {
    // False means the scan goes ahead. True means the reminder turned it into an update check on
    // the update tab.
    if (!withReminder || !UpdateReminderDue(m_settings->checked(Option::Reminder), m_programFolder,
                                            m_services.dialogs, m_services.clock))
        return false;
    // Update instead of scanning.
    m_view.tab = UpdateTab;
    checkForUpdates();
    return true;
}

bool ConsoleModel::handedOver(const Result<void>& written) {
    if (written) return true;
    // The scanner would scan the roots of an earlier scan: start nothing.
    m_services.dialogs.showMessage(
        "错误",
        fileFailureMessage(m_programFolder, m_programFolder / RootListName, written.error()) +
            "\r\n扫描没有启动。",
        DialogIcon::Error);
    return false;
}

// Each scan keeps the same order. If the roots file can't be written, nothing is launched or
// recorded. Quick, full and custom scans start the scanner with "a", "c" and "b".
void ConsoleModel::quickScan(bool withReminder) {
    if (remindFirst(withReminder)) return;
    if (!handedOver(WriteQuickScanRoots(m_programFolder, m_folders))) return;
    launchScanner("a");
    record(QuickScanMode);
}

void ConsoleModel::fullScan(bool withReminder) {
    if (remindFirst(withReminder)) return;
    if (!handedOver(WriteFullScanRoots(m_programFolder, m_drives))) return;
    launchScanner("c");
    record(FullScanMode);
}

void ConsoleModel::customScan(bool withReminder) {
    if (remindFirst(withReminder)) return;
    // The scanner itself starts only through startCustomScan, which the dialog's start action
    // calls.
    if (showCustomFolders) showCustomFolders();
    // However the dialog was closed, the custom scan is recorded.
    record(CustomScanMode);
}

void ConsoleModel::startCustomScan() {
    launchScanner("b");
}

void ConsoleModel::showUpdates() {
    m_view.tab = UpdateTab;
    if (updateCheckEnabled()) checkForUpdates();
}

void ConsoleModel::checkForUpdates() {
    // Cleared even when the check is disabled, so a manual click always cancels the pending
    // automatic check.
    m_view.updateTimerArmed = false; // the automatic check can no longer fire
    if (!m_update->checkEnabled()) return;
    m_update->startCheck(m_quiet);
}

void ConsoleModel::automaticUpdateCheck() {
    if (!m_update->checkEnabled()) return;
    // Set before checkForUpdates so startCheck runs without dialogs. finishUpdate resets it with
    // std::exchange.
    m_quiet = true; // cleared when this check has ended
    checkForUpdates();
}

bool ConsoleModel::finishUpdate() {
    // An empty outcome means the job hasn't finished; m_quiet is left set until it has.
    auto outcome = m_update->finishJob();
    if (!outcome) return false;
    bool quiet = std::exchange(m_quiet, false);
    if (outcome->end == UpdateEnd::InstallerReady) {
        // A started installer ends the console. m_shutDown is set so the close that follows is not
        // turned into a hide.
        if (m_services.launcher.startProgram(outcome->installer, {})) {
            m_shutDown = true;
            m_view.quitRequested = true;
            return true;
        }
        // The installer did not start: the console stays and says so, as for a failed update.
        outcome->end = UpdateEnd::PackageFailed;
        if (!quiet) outcome->dialog = FinalDialog{"提示", "无法启动安装程序，请重新升级。", false};
        outcome->finalRow = "无法启动安装程序。";
    }
    // The version labels are refreshed after every finished check, since the update may have
    // changed the installed files.
    m_view.versions = RefreshVersionLabels(m_programFolder);
    if (outcome->dialog) {
        if (outcome->dialog->information)
            showInfoDialog(outcome->dialog->caption, outcome->dialog->text);
        else
            m_services.dialogs.showMessage(outcome->dialog->caption, outcome->dialog->text,
                                           DialogIcon::Warning);
    }
    if (outcome->finalRow) m_update->addUpdateLogEntry(*outcome->finalRow);
    return true;
}

void ConsoleModel::showInfoDialog(const std::string& caption, const std::string& text) {
    m_services.dialogs.showMessage(caption, text, DialogIcon::Information);
    // After the message box closes, the window goes back to the scan tab; detection and submission
    // use this path through their showInfo callback.
    m_view.tab = ScanTab;
}

std::string ConsoleModel::webSiteAddress() const {
    // The address is built from the web host in the product settings as it stands, with no check.
    return "http://" + m_webHost + "/";
}

void ConsoleModel::openWebSite() {
    m_services.launcher.openUrl(webSiteAddress());
}

} // namespace veskar::console
