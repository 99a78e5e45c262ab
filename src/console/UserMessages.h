#pragma once

#include "common/Result.h"
#include "platform/DriveMap.h"

#include <filesystem>
#include <string>

namespace veskar::console {

// How the console names a file to the user: its Windows path when it lies on a drive; a file
// of the program folder by its name there ("程序文件夹中的 setting.ini"); anything else by
// its own path, saying that it is on no drive.
std::string userPathOf(const std::filesystem::path& native,
                       const std::filesystem::path& programFolder,
                       const platform::DriveMap* drives = nullptr);

enum class FileAction { Read, Write };

// "无法写入 <file>：<cause>" (or "无法读取 …"), the cause in the user's words.
std::string fileFailureMessage(const std::filesystem::path& programFolder,
                               const std::filesystem::path& file, const Error& error,
                               FileAction action = FileAction::Write,
                               const platform::DriveMap* drives = nullptr);

} // namespace veskar::console
