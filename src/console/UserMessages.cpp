/*
 * Names files for the user and builds file-failure texts. userPathOf tries the drive map, then the
 * program folder, then the bare native path, and fileFailureMessage puts that name between the
 * action and the errno text.
 */
#include "console/UserMessages.h"

#include "common/ErrnoText.h"

namespace veskar::console {

namespace fs = std::filesystem;

std::string userPathOf(const fs::path& native, const fs::path& programFolder,
                       const platform::DriveMap* drives) {
    if (drives)
        if (auto windows = drives->toWindows(native)) return *windows;
    fs::path relative = native.lexically_relative(programFolder);
    // An empty relative path, or one leading with "..", means the file lies outside the program
    // folder.
    if (!relative.empty() && *relative.begin() != "..") {
        std::string name = relative.generic_string();
        for (char& c : name)
            if (c == '/') c = '\\';
        return "程序文件夹中的 " + name;
    }
    return native.string() + "（不在任何驱动器上）";
}

std::string fileFailureMessage(const fs::path& programFolder, const fs::path& file,
                               const Error& error, FileAction action,
                               const platform::DriveMap* drives) {
    return std::string(action == FileAction::Read ? "无法读取 " : "无法写入 ") +
           userPathOf(file, programFolder, drives) + "：" + errnoText(error.code);
}

} // namespace veskar::console
