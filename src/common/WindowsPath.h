#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace veskar {

// The part of a Windows path after its last "\" or ":".
std::string fileNamePart(std::string_view path);

// A folder without trailing backslashes; a drive root becomes its letter and colon ("C:\"
// gives "C:"), as scan roots are written.
std::string withoutTrailingBackslash(std::string folder);

// A message followed by one line per path, for telling the user which files an action left.
std::string messageWithPaths(std::string message, const std::vector<std::string>& paths);

} // namespace veskar
