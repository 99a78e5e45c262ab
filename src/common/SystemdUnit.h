#pragma once

#include "common/Result.h"

#include <filesystem>
#include <string>
#include <vector>

namespace veskar {

// One word of an ExecStart= line: double-quoted, with "\", "\"" and "%" escaped, so a path
// with blanks or specifiers stays one argument.
std::string systemdWord(const std::string& word);
// An ExecStart= value from an argument vector.
std::string systemdCommand(const std::vector<std::string>& argv);
// The user's unit folder: $XDG_CONFIG_HOME/systemd/user, else ~/.config/systemd/user.
Result<std::filesystem::path> userUnitFolder();
// Writes a unit file into the user's unit folder (created when missing), atomically.
Result<std::filesystem::path> writeUserUnit(const std::string& name, const std::string& text);

} // namespace veskar
