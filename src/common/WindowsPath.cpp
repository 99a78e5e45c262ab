/*
 * Helpers for Windows-style paths and for user-facing failure messages: cutting a file name out of
 * a path, trimming a folder's backslashes, listing paths under a message and wording an errno as a
 * cause.
 */
#include "common/WindowsPath.h"

#include <algorithm>
#include <cerrno>

namespace veskar {

std::string fileNamePart(std::string_view path) {
    // "C:\data\a.txt" gives "a.txt" and "C:a.txt" gives "a.txt"; a path with neither separator is
    // returned whole.
    std::size_t cut = path.find_last_of("\\:");
    return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

std::string withoutTrailingBackslash(std::string folder) {
    // The size > 2 bound keeps "C:\" for the next step: "C:\\\" trims to "C:\", then to "C:".
    while (folder.size() > 2 && folder.back() == '\\')
        folder.pop_back();
    if (folder.size() == 3 && folder[1] == ':' && folder[2] == '\\') folder.pop_back();
    return folder;
}

std::string messageWithPaths(std::string message, const std::vector<std::string>& paths) {
    std::size_t shown = std::min(paths.size(), MaxPathsInMessage);
    for (std::size_t i = 0; i < shown; ++i)
        message += "\r\n" + paths[i];
    // With 12 paths, ten are listed and the last line reads "…及另外 2 个文件".
    if (paths.size() > shown)
        message += "\r\n…及另外 " + std::to_string(paths.size() - shown) + " 个文件";
    return message;
}

std::string causeOf(int code) {
    switch (code) {
    case EACCES:
    case EPERM:
    case EROFS:
        return "权限不足";
    case ENOSPC:
    case EDQUOT:
        return "磁盘已满";
    case ENOENT:
        return "文件不存在";
    // Any other code, including 0, gets the generic read/write cause.
    default:
        return "读写错误";
    }
}

std::string failureLine(const std::string& path, const Error& error) {
    return path + "（" + causeOf(error.code) + "：" + error.message + "）";
}

} // namespace veskar
