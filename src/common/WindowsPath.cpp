#include "common/WindowsPath.h"

namespace veskar {

std::string fileNamePart(std::string_view path) {
    std::size_t cut = path.find_last_of("\\:");
    return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

std::string withoutTrailingBackslash(std::string folder) {
    while (folder.size() > 2 && folder.back() == '\\')
        folder.pop_back();
    if (folder.size() == 3 && folder[1] == ':' && folder[2] == '\\') folder.pop_back();
    return folder;
}

std::string messageWithPaths(std::string message, const std::vector<std::string>& paths) {
    for (const auto& path : paths)
        message += "\r\n" + path;
    return message;
}

} // namespace veskar
