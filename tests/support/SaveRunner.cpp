// Saves the console's settings ("settings FOLDER": every box unchecked, period 5) or registers
// the file-manager menu ("menu DATA CONFIG PROGRAM") in a process of its own, for the tests
// that kill it at every step. Exit 0 when the save went through.
#include "ScriptedDialogs.h"
#include "console/SettingsModel.h"
#include "shellmenu/MenuEntries.h"

#include <string>

int main(int argc, char** argv) {
    using namespace veskar;
    std::string what = argc > 1 ? argv[1] : "";
    if (what == "settings" && argc == 3) {
        std::filesystem::path folder = argv[2];
        test::ScriptedDialogs dialogs;
        console::SettingsModel model(
            folder, dialogs,
            {folder / "autostart", folder / "Veskar ZazeDaduroz", folder / "Veskarmenu.dll"});
        for (const auto& info : console::Options)
            model.checked(info.option) = false;
        model.period = 5;
        model.save();
        return !dialogs.shown.empty() && dialogs.shown.back().text == "已经保存设置选项!" ? 0 : 1;
    }
    if (what == "menu" && argc == 5)
        return shellmenu::registerMenuEntries({argv[2], argv[3], argv[4], {}}) ? 0 : 1;
    return 2;
}
