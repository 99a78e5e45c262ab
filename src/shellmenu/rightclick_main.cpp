#include "platform/Launcher.h"
#include "platform/ProgramFolder.h"
#include "shellmenu/RightClickCommand.h"

#include <iostream>

int main(int argc, char** argv) {
    veskar::platform::DesktopLauncher launcher;
    // The file manager shows no output of ours: what the user must know goes to the desktop,
    // as a notification, else a dialog of the desktop's tools.
    auto tell = [&launcher](const std::string& title, const std::string& text) {
        if (launcher.startProgram("notify-send",
                                  {"--app-name=Veskar", "--icon=security-high", "--", title, text}))
            return;
        if (launcher.startProgram(
                "zenity", {"--warning", "--title=" + title, "--no-markup", "--text=" + text}))
            return;
        launcher.startProgram("kdialog", {"--title", title, "--sorry", text});
    };
    return veskar::shellmenu::runRightClick(std::vector<std::string>(argv + 1, argv + argc),
                                            veskar::platform::runningProgramFolder(), launcher,
                                            std::cerr, tell);
}
