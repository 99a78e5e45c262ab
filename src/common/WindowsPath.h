#pragma once

#include "common/Result.h"

#include <string>
#include <string_view>
#include <vector>

namespace veskar {

// The part of a Windows path after its last "\" or ":".
std::string fileNamePart(std::string_view path);

// A folder without trailing backslashes; a drive root becomes its letter and colon ("C:\"
// gives "C:"), as scan roots are written.
std::string withoutTrailingBackslash(std::string folder);

// How many paths a message lists before it counts the rest.
inline constexpr std::size_t MaxPathsInMessage = 10;

// A message followed by one line per path, for telling the user which files an action left:
// the first ten, then "…及另外 N 个文件", so the message always fits on the screen.
std::string messageWithPaths(std::string message, const std::vector<std::string>& paths);

// The cause of a failure in the user's words ("权限不足", "磁盘已满", "文件不存在", ...).
std::string causeOf(int errnoCode);
// "path（cause：the system's text）", a line of a failure message.
std::string failureLine(const std::string& path, const Error& error);

} // namespace veskar
