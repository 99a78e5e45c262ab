#pragma once

#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

namespace veskar::scanner::cli {

inline constexpr int QuarantineExitDone = 0;
inline constexpr int QuarantineExitError = 2;        // usage, or the index can't be read
inline constexpr int QuarantineExitActionFailed = 3; // a file was not restored or deleted

// veskar-quarantine [--program-folder DIR] list | restore ID... | delete ID...: the
// quarantine manager window's rows and its "恢复文件" and "删除隔离区文件" over the same
// index, with the same checks. IDs are the row numbers that `list` prints.
int runQuarantineCommand(const std::vector<std::string>& args,
                         const std::filesystem::path& defaultProgramFolder, std::ostream& out,
                         std::ostream& err);

} // namespace veskar::scanner::cli
