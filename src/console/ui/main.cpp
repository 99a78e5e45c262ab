#include "common/ProgramNames.h"
#include "common/UpdateJournal.h"
#include "console/ui/Artwork.h"
#include "console/ui/ConsoleWindow.h"
#include "console/ui/WebPanelView.h"
#include "platform/Launcher.h"
#include "platform/ProgramFolder.h"
#include "uicommon/CrossThreadDialogs.h"
#include "uicommon/QtDialogs.h"
#include "uicommon/SingleInstance.h"
#include "uicommon/Style.h"

#include <QApplication>
#include <QEvent>
#include <QSystemTrayIcon>

#include <cstdlib>

using namespace veskar;

namespace {

// Traces the main window's first paint (see traceConsoleEvent), then leaves.
class FirstPaintTrace : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            console::ui::traceConsoleEvent("first-paint");
            watched->removeEventFilter(this);
        }
        return false;
    }
};

} // namespace

int main(int argc, char** argv) {
    console::ui::prepareWebPanelBrowser();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8("Veskar反木马"));
    // VESKAR_INSTANCE_SLOT names another slot, so that a second copy (a test, say) never
    // meets the user's running console.
    const char* slot = std::getenv("VESKAR_INSTANCE_SLOT");
    ui::SingleInstance guard(slot && *slot ? slot : "veskarzazedaduroz110");
    if (guard.anotherInstanceRuns()) return 0; // the running console came to the front
    ui::applyProductStyle(app);
    QApplication::setWindowIcon(console::ui::productIcon());
    // The program lives in the tray: a hidden window must not end it.
    QApplication::setQuitOnLastWindowClosed(false);

    finishInterruptedUpdate(platform::runningProgramFolder()); // before any data is read
    ui::QtDialogs dialogs;
    platform::DesktopLauncher launcher;
    platform::SystemClock clock;
    console::ConsoleServices services{dialogs,
                                      launcher,
                                      clock,
                                      QSystemTrayIcon::isSystemTrayAvailable(),
                                      platform::runningProgramFolder() / Program::ConsoleFile,
                                      {},
                                      "/proc"};
    ui::CrossThreadDialogs workerDialogs(dialogs, &app);
    services.workerDialogs = &workerDialogs;
    auto model =
        std::make_unique<console::ConsoleModel>(platform::runningProgramFolder(), services);
    console::ui::ConsoleWindow window(std::move(model));
    console::ui::restoreLaunchEnvironment(); // the browser and the display are set up
    FirstPaintTrace firstPaint;
    window.installEventFilter(&firstPaint);
    dialogs.setOwner(&window);
    guard.onRaiseRequest([&window] { window.restoreMainWindow(); });
    window.start(std::vector<std::string>(argv + 1, argv + argc));
    const int status = app.exec();
    // The window's jobs are joined next: one that waits to show a dialog is let go.
    workerDialogs.close();
    return status;
}
