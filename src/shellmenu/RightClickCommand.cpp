/*
 * Turns the paths a file-manager right-click passes into the scanner's hand-off list and starts
 * the scanner on it. Each path is made absolute and normalized, then mapped through the product's
 * drive map to a Windows path. Paths that map to no drive are refused and reported, while the rest
 * are still scanned. The list is written to the hand-off file in the program folder before the
 * scanner is launched with the argument "youjian". Success returns 0 and every failure returns 2.
 */
#include "shellmenu/RightClickCommand.h"

#include "common/ErrnoText.h"
#include "common/HandOffFiles.h"
#include "common/ProductSettings.h"
#include "common/ProgramNames.h"
#include "common/TextFile.h"
#include "common/WindowsPath.h"
#include "platform/DriveFiles.h"

#include <ostream>

namespace veskar::shellmenu {

namespace {

constexpr const char* TellTitle = "Veskar反木马";

} // namespace

std::string refusedPathsText(const std::vector<std::string>& refused) {
    return messageWithPaths("以下文件或文件夹不在任何驱动器上，无法扫描：", refused);
}

int runRightClick(const std::vector<std::string>& paths, const std::filesystem::path& programFolder,
                  platform::Launcher& launcher, std::ostream& err, const TellUser& tell) {
    // Each failure goes to err and, when a tell callback is set, to the user as well, and yields
    // status 2.
    auto fail = [&](const std::string& text) {
        err << "veskar-rightclick: " << text << "\n";
        if (tell) tell(TellTitle, text);
        return 2;
    };
    // An empty list is reported on err only; the user is not told.
    if (paths.empty()) {
        err << "veskar-rightclick: no file or folder given\n";
        return 2;
    }
    platform::DriveMap drives = ProductSettings::load(programFolder).drives();
    std::vector<std::string> lines;
    std::vector<std::string> refused;
    for (const auto& given : paths) {
        std::error_code ec;
        // absolute can fail and set ec; lexically_normal folds "." and ".." without touching the
        // disk, so /home/u/a/../b becomes /home/u/b.
        auto native = std::filesystem::absolute(given, ec).lexically_normal();
        // Links resolved as veskarscan resolves them: the scan names the real file.
        auto windows = ec ? std::nullopt : platform::realWindowsPathOfNative(drives, native);
        if (!windows) {
            refused.push_back(given);
            continue;
        }
        lines.push_back(*windows);
    }
    // The rest is scanned all the same; the user learns which were left out.
    if (!refused.empty()) {
        std::string text = refusedPathsText(refused);
        // Fails only when every path is refused: with two paths and one refused, one line is
        // written, the user is told, and the run goes on.
        if (lines.empty()) return fail(text);
        err << "veskar-rightclick: " << text << "\n";
        if (tell) tell(TellTitle, text);
    }
    // Written before the launch, so a failed write means the scanner is never started.
    if (auto r = writeAnsiLines(programFolder / HandOff::RightClickList, lines); !r)
        return fail("无法写入 程序文件夹中的 veskar.tmp：" + errnoText(r.error().code) +
                    "\n扫描没有启动。");
    if (!launcher.startProgram(platform::programExecutable(programFolder, Program::Scanner),
                               {"youjian"}))
        return fail("无法启动扫描程序 VeskarScanner。");
    return 0;
}

} // namespace veskar::shellmenu
