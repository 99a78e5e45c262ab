#include "platform/ShellFolders.h"

#include <pwd.h>
#include <unistd.h>

#include <string_view>

namespace veskar::platform {

namespace {

// The Windows 7 layout that Wine also creates on drive C:. "<u>" is the user's folder.
struct FolderDefault {
    int csidl;
    std::string_view path;
};
constexpr FolderDefault kDefaults[] = {
    {0x00, "<u>\\Desktop"},
    {0x02, "<u>\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs"},
    {0x05, "<u>\\Documents"},
    {0x06, "<u>\\Favorites"},
    {0x07, "<u>\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Startup"},
    {0x08, "<u>\\AppData\\Roaming\\Microsoft\\Windows\\Recent"},
    {0x09, "<u>\\AppData\\Roaming\\Microsoft\\Windows\\SendTo"},
    {0x13, "<u>\\AppData\\Roaming\\Microsoft\\Windows\\Network Shortcuts"},
    {0x15, "<u>\\AppData\\Roaming\\Microsoft\\Windows\\Templates"},
    {0x20, "<u>\\AppData\\Local\\Microsoft\\Windows\\Temporary Internet Files"},
    {0x21, "<u>\\AppData\\Roaming\\Microsoft\\Windows\\Cookies"},
    {0x22, "<u>\\AppData\\Local\\Microsoft\\Windows\\History"},
    {0x0B, "<u>\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu"},
    {0x0D, "<u>\\Music"},
    {0x1A, "<u>\\AppData\\Roaming"},
    {0x1B, "<u>\\AppData\\Roaming\\Microsoft\\Windows\\Printer Shortcuts"},
    {0x1C, "<u>\\AppData\\Local"},
    {0x27, "<u>\\Pictures"},
    {0x28, "<u>"},
    {0x16, "C:\\ProgramData\\Microsoft\\Windows\\Start Menu"},
    {0x17, "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs"},
    {0x18, "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Startup"},
    {0x19, "C:\\users\\Public\\Desktop"},
    {0x23, "C:\\ProgramData"},
    {0x35, "C:\\users\\Public\\Music"},
    {0x36, "C:\\users\\Public\\Pictures"},
    {0x37, "C:\\users\\Public\\Videos"},
    {0x1F, "<u>\\Favorites"},
    {0x2D, "C:\\ProgramData\\Microsoft\\Windows\\Templates"},
    {0x2E, "C:\\users\\Public\\Documents"},
    {0x24, "C:\\windows"},
    {0x25, "C:\\windows\\system32"},
    {0x26, "C:\\Program Files"},
    {0x2B, "C:\\Program Files\\Common Files"},
    {0x38, "C:\\windows\\resources"},
    {0x14, "C:\\windows\\Fonts"},
};

std::string userFolder() {
    std::string name = "user";
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_name) name = pw->pw_name;
    return "C:\\users\\" + name;
}

std::string expand(std::string_view pattern) {
    if (!pattern.starts_with("<u>")) return std::string(pattern);
    return userFolder() + std::string(pattern.substr(3));
}

} // namespace

std::string shellFolderPath(int csidl) {
    for (const auto& d : kDefaults)
        if (d.csidl == csidl) return expand(d.path);
    return {};
}

std::string tempFolderPath() {
    return userFolder() + "\\AppData\\Local\\Temp\\";
}

} // namespace veskar::platform
