#include "scanner/ScanHistory.h"

#include "common/TextFile.h"

#include <cerrno>

namespace veskar::scanner {

std::string historyLine(const std::string& caption, const std::string& path,
                        const std::string& date) {
    return caption + "," + path + "," + date;
}

Result<std::vector<std::string>> readHistory(const std::filesystem::path& programFolder) {
    auto lines = readAnsiLines(programFolder / HistoryFileName);
    if (!lines && lines.error().code == ENOENT) return std::vector<std::string>{};
    return lines;
}

Result<void> AppendHistory(const std::filesystem::path& programFolder,
                           const std::vector<std::string>& lines) {
    auto history = readHistory(programFolder);
    if (!history) return history.error();
    history->insert(history->end(), lines.begin(), lines.end());
    return writeAnsiLines(programFolder / HistoryFileName, *history);
}

void removeStaleHistoryTemporaries(const std::filesystem::path& programFolder) {
    removeStaleTemporaries(programFolder,
                           [](std::string_view name) { return isTemporaryOf(name, HistoryFileName); });
}

Result<void> clearHistory(const std::filesystem::path& programFolder) {
    return writeFileAtomic(programFolder / HistoryFileName, "");
}

} // namespace veskar::scanner
