#include "scanner/ScanHistory.h"

#include "common/TextFile.h"
#include "platform/AtomicFile.h"
#include "platform/Gb18030.h"

#include <cerrno>

namespace veskar::scanner {

std::string historyLine(const std::string& caption, const std::string& path,
                        const std::string& date) {
    return caption + "," + path + "," + date;
}

HistoryRow parseHistoryLine(std::string_view line) {
    // Captions and dates hold no comma, paths may: the path is all between the first comma
    // and the last one.
    std::size_t first = line.find(',');
    if (first == std::string_view::npos) return HistoryRow{std::string(line), "", ""};
    std::size_t last = line.rfind(',');
    if (last == first)
        return HistoryRow{std::string(line.substr(0, first)), std::string(line.substr(first + 1)),
                          ""};
    return HistoryRow{std::string(line.substr(0, first)),
                      std::string(line.substr(first + 1, last - first - 1)),
                      std::string(line.substr(last + 1))};
}

Result<std::vector<std::string>> readHistory(const std::filesystem::path& programFolder) {
    auto lines = readAnsiLines(programFolder / HistoryFileName);
    if (!lines && lines.error().code == ENOENT) return std::vector<std::string>{};
    return lines;
}

Result<void> AppendHistory(const std::filesystem::path& programFolder,
                           const std::vector<std::string>& lines) {
    // The earlier lines are kept byte for byte (text that is no valid GB18030 included): only
    // the new lines are converted.
    auto bytes = readFileBytes(programFolder / HistoryFileName);
    if (!bytes && bytes.error().code != ENOENT) return bytes.error();
    std::string history = bytes ? std::move(*bytes) : std::string();
    if (!history.empty() && history.back() != '\n' && history.back() != '\r') history += "\r\n";
    for (const auto& line : lines)
        history += utf8ToAnsi(line) + "\r\n";
    return writeFileAtomic(programFolder / HistoryFileName, history);
}

void removeStaleHistoryTemporaries(const std::filesystem::path& programFolder) {
    platform::removeStaleTemporaries(programFolder, [](std::string_view name) {
        return platform::isTemporaryOf(name, HistoryFileName);
    });
}

Result<void> clearHistory(const std::filesystem::path& programFolder) {
    return writeFileAtomic(programFolder / HistoryFileName, "");
}

} // namespace veskar::scanner
