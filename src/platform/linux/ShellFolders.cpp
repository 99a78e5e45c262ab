#include "platform/ShellFolders.h"
#include "platform/ShellFolderTable.h"

#include <pwd.h>
#include <unistd.h>

#include <string_view>

namespace veskar::platform {

namespace {

std::string userFolder() {
    std::string name = "user";
    // Without a passwd entry for the user, the name stays "user".
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_name) name = pw->pw_name;
    return "C:\\users\\" + name;
}

std::string expand(std::string_view pattern) {
    if (!pattern.starts_with("<u>")) return std::string(pattern);
    return userFolder() + std::string(pattern.substr(3));
}

} // namespace

std::string shellFolderPath(int csidl) {
    // The first table entry with this id wins; an id not in the table gives an empty string.
    for (const ShellFolder& folder : ShellFolders)
        if (folder.csidl == csidl) return expand(folder.defaultPath);
    return {};
}

std::string tempFolderPath() {
    return userFolder() + "\\AppData\\Local\\Temp\\";
}

} // namespace veskar::platform
