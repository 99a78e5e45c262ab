#include "scanner/cli/ExcludePattern.h"

#include <fnmatch.h>

#include <algorithm>

namespace veskar::scanner::cli {

namespace {

// fnmatch reads "\" as an escape: both sides are compared with "/" as the separator.
std::string slashed(std::string text) {
    std::replace(text.begin(), text.end(), '\\', '/');
    while (text.size() > 3 && text.back() == '/')
        text.pop_back();
    return text;
}

} // namespace

bool excludedPath(const std::string& windowsPath, const std::vector<std::string>& patterns) {
    const std::string path = slashed(windowsPath);
    for (const auto& given : patterns) {
        const std::string pattern = slashed(given);
        // The path itself, then each folder above it.
        for (std::size_t end = path.size(); end != std::string::npos && end > 0;
             end = path.rfind('/', end - 1)) {
            if (::fnmatch(pattern.c_str(), path.substr(0, end).c_str(), FNM_CASEFOLD) == 0)
                return true;
            if (end == 0) break;
        }
    }
    return false;
}

} // namespace veskar::scanner::cli
