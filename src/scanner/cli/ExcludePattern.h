#pragma once

#include <string>
#include <vector>

namespace veskar::scanner::cli {

// Whether a Windows path matches one of the --exclude patterns: "*" is any run of
// characters (backslashes too), "?" one character, "[...]" a set; letters match without
// regard to ASCII case and "/" stands for "\". A pattern that matches a folder matches
// everything beneath it.
bool excludedPath(const std::string& windowsPath, const std::vector<std::string>& patterns);

} // namespace veskar::scanner::cli
