#pragma once

#include "common/Result.h"

#include <filesystem>
#include <string>
#include <vector>

namespace veskar::scanner {

inline constexpr std::string_view HistoryFileName = "his.log";

// One history line: the result row's caption, the path and the date, joined by commas.
std::string historyLine(const std::string& caption, const std::string& path,
                        const std::string& date);

// A row of the history: caption, path, date.
struct HistoryRow {
    std::string caption;
    std::string path;
    std::string date;
    bool operator==(const HistoryRow&) const = default;
};
HistoryRow parseHistoryLine(std::string_view line);

// Appends lines to his.log of the program folder (created when missing), rewriting it
// whole and atomically. Fails, writing nothing, when the file exists but can't be read.
Result<void> AppendHistory(const std::filesystem::path& programFolder,
                           const std::vector<std::string>& lines);

// The lines of his.log; none when it is missing.
Result<std::vector<std::string>> readHistory(const std::filesystem::path& programFolder);
// Removes temporary files of his.log that a crash or a full disk left in the program folder.
void removeStaleHistoryTemporaries(const std::filesystem::path& programFolder);

Result<void> clearHistory(const std::filesystem::path& programFolder);

} // namespace veskar::scanner
