#include "platform/Launcher.h"
#include "platform/ProgramFolder.h"
#include "shellmenu/RightClickCommand.h"

#include <iostream>

int main(int argc, char** argv) {
    veskar::platform::DesktopLauncher launcher;
    return veskar::shellmenu::runRightClick(std::vector<std::string>(argv + 1, argv + argc),
                                            veskar::platform::runningProgramFolder(), launcher,
                                            std::cerr);
}
