/*
 * Starts the uploader. It builds the window from the running program's folder and every
 * command-line argument, routes dialogs to that window, shows it so its modes start, and runs the
 * event loop until it closes.
 */
#include "platform/Clock.h"
#include "platform/ProgramFolder.h"
#include "submit/ui/SubmitWindow.h"
#include "uicommon/QtDialogs.h"
#include "uicommon/Style.h"

#include <QApplication>

using namespace veskar;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8("Veskar反木马"));
    ui::applyProductStyle(app);
    ui::QtDialogs dialogs;
    platform::SystemClock clock;
    // Every argument, the program's own path included, is looked at.
    std::vector<std::string> arguments(argv, argv + argc);
    submit::ui::SubmitWindow window(platform::runningProgramFolder(), dialogs, clock, arguments);
    dialogs.setOwner(&window);
    window.show();
    return app.exec();
}
