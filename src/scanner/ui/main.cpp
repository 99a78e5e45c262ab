/*
 * Starts the scanner program: sets up Qt, lets only one copy run per instance slot, finishes any
 * interrupted update, then wires the platform services into a ScannerWindowModel and shows its
 * window. A second start within the same slot returns 0 right after the guard check, and its raise
 * request brings the running window forward. The event loop's result is the exit status.
 */
#include "common/UpdateJournal.h"
#include "platform/DirectoryLister.h"
#include "platform/Launcher.h"
#include "platform/ProgramFolder.h"
#include "platform/ServiceManager.h"
#include "scanner/ui/ScannerWindow.h"
#include "uicommon/QtDialogs.h"
#include "uicommon/SingleInstance.h"
#include "uicommon/Style.h"

#include <QApplication>

#include <cstdlib>

using namespace veskar;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    platform::allowManyOpenFolders();
    QApplication::setApplicationName(QString::fromUtf8("Veskar反木马"));
    // VESKAR_INSTANCE_SLOT names another slot, so that a second copy (a test, say) never
    // meets the user's running scanner.
    const char* slot = std::getenv("VESKAR_INSTANCE_SLOT");
    // An empty variable counts as unset, so the default slot name is used.
    ui::SingleInstance guard(slot && *slot ? slot : "veskarscaner110");
    if (guard.anotherInstanceRuns()) return 0;
    ui::applyProductStyle(app);

    finishInterruptedUpdate(platform::runningProgramFolder()); // before the store is loaded
    ui::QtDialogs dialogs;
    platform::DesktopLauncher launcher;
    platform::SystemClock clock;
    auto table = platform::defaultServiceTableFolder();
    auto serviceManager = platform::makeFileServiceTable(table);
    scanner::ScannerServices services{dialogs, launcher, clock, *serviceManager,
                                      [table](const platform::DriveMap& drives) {
                                          return platform::makeDeleteFileDevices(table, drives);
                                      }};
    // argv[0] is dropped: only the user's arguments reach the window.
    std::vector<std::string> arguments(argv + 1, argv + argc);
    auto model =
        std::make_unique<scanner::ScannerWindowModel>(platform::runningProgramFolder(), services);
    scanner::ui::ScannerWindow window(std::move(model), arguments);
    // The dialogs get their owner only once the window exists; both are locals that outlive
    // app.exec.
    dialogs.setOwner(&window);
    guard.onRaiseRequest([&window] { window.restoreAndRaise(); });
    window.show();
    return app.exec();
}
