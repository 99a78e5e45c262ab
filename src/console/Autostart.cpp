/*
 * Builds the desktop autostart entry for the console and writes or removes it. SetAutostart never
 * replaces an entry that is already present.
 */
#include "console/Autostart.h"

#include "common/DesktopEntry.h"
#include "common/ErrnoText.h"
#include "common/TextFile.h"

#include <cerrno>

namespace veskar::console {

std::string autostartEntryText(const std::filesystem::path& program) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Veskar ZazeDaduroz\n"
           "Name[zh_CN]=Veskar反木马\n"
           "Exec=" +
           desktopExecArgument(program.string()) +
           " /EN\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

Result<void> SetAutostart(const std::filesystem::path& folder, const std::filesystem::path& program,
                          bool on) {
    auto entry = folder / AutostartEntryName;
    std::error_code ec;
    if (!on) {
        std::filesystem::remove(entry, ec); // a missing entry, or one that stays: no error
        return {};
    }
    // symlink_status also counts a dangling link as present, so such an entry is left in place as
    // well.
    if (std::filesystem::exists(std::filesystem::symlink_status(entry, ec))) return {};
    // A failure here is not reported on its own; the write that follows fails and its error names
    // the entry.
    std::filesystem::create_directories(folder, ec);
    if (auto r = writeFileAtomic(entry, autostartEntryText(program)); !r)
        return Error{r.error().code,
                     "无法写入开机自启动项 " + entry.string() + "：" + errnoText(r.error().code)};
    return {};
}

} // namespace veskar::console
