#include "console/Autostart.h"

#include "common/TextFile.h"

#include <cerrno>

namespace veskar::console {

namespace {

// A path as one argument of a desktop entry's Exec line: in double quotes, with the
// characters that are special there escaped, then "\" and "%" escaped once more for the
// entry's own string rules.
std::string execArgument(const std::string& path) {
    std::string quoted = "\"";
    for (char c : path) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    std::string out;
    for (char c : quoted) {
        if (c == '\\') out += '\\';
        if (c == '%') out += '%';
        out += c;
    }
    return out;
}

} // namespace

std::string autostartEntryText(const std::filesystem::path& program) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Veskar ZazeDaduroz\n"
           "Name[zh_CN]=Veskar反木马\n"
           "Exec=" +
           execArgument(program.string()) +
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
    if (std::filesystem::exists(std::filesystem::symlink_status(entry, ec))) return {};
    std::filesystem::create_directories(folder, ec);
    if (auto r = writeFileAtomic(entry, autostartEntryText(program)); !r)
        return Error{r.error().code,
                     "无法写入开机自启动项 " + entry.string() + "：" + r.error().message};
    return {};
}

} // namespace veskar::console
