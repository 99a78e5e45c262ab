#include "shellmenu/RightClickCommand.h"

#include "common/HandOffFiles.h"
#include "common/ProductSettings.h"
#include "common/TextFile.h"
#include "platform/DriveFiles.h"

#include <ostream>

namespace veskar::shellmenu {

int runRightClick(const std::vector<std::string>& paths, const std::filesystem::path& programFolder,
                  platform::Launcher& launcher, std::ostream& err) {
    if (paths.empty()) {
        err << "veskar-rightclick: no file or folder given\n";
        return 2;
    }
    platform::DriveMap drives = ProductSettings::load(programFolder).drives();
    std::vector<std::string> lines;
    bool refused = false;
    for (const auto& given : paths) {
        std::error_code ec;
        auto native = std::filesystem::absolute(given, ec).lexically_normal();
        // Links resolved as veskarscan resolves them: the scan names the real file.
        auto windows = ec ? std::nullopt : platform::realWindowsPathOfNative(drives, native);
        if (!windows) {
            err << "veskar-rightclick: " << given
                << ": 不在任何驱动器上，无法扫描 (on no drive of the product)\n";
            refused = true;
            continue;
        }
        lines.push_back(*windows);
    }
    if (refused) return 2;
    if (auto r = writeAnsiLines(programFolder / HandOff::RightClickList, lines); !r) {
        err << "veskar-rightclick: " << r.error().message << "\n";
        return 2;
    }
    if (!launcher.startProgram(platform::programExecutable(programFolder, "VeskarScanner.exe"),
                               {"youjian"})) {
        err << "veskar-rightclick: the scanner could not be started\n";
        return 2;
    }
    return 0;
}

} // namespace veskar::shellmenu
