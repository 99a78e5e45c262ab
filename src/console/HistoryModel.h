#pragma once

#include "common/ObservedRows.h"
#include "platform/Dialogs.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace veskar::console {

// Histories this long are not shown at start, so that a long one does not slow it.
inline constexpr std::size_t HistoryStartLimit = 1000;

struct HistoryViewRow {
    std::string threatName; // "木马病毒名称"
    std::string path;       // "路径"
    std::string date;       // "日期"
    bool operator==(const HistoryViewRow&) const = default;
};

// The console's "查杀历史" tab without its widgets: the rows of his.log, refresh, copy, clear.
class HistoryModel {
public:
    HistoryModel(std::filesystem::path programFolder, platform::Dialogs& dialogs)
        : m_programFolder(std::move(programFolder)), m_dialogs(dialogs) {}

    // At start: fills the rows when his.log has fewer than 1000 lines. A history that can't
    // be read or has a malformed line shows no message box: the tab shows `problem()`.
    void loadAtStart();
    // "刷新": the rows from his.log (created empty when missing). Each line is split at
    // every ","; a line of fewer than three pieces ends the filling with an error message,
    // the rows before it stay; `problem()` keeps the message.
    void load();
    // "复制": the text of his.log for the clipboard; nothing (after an error message) when it
    // can't be read.
    std::optional<std::string> copyText();
    // "清空": his.log emptied (zero bytes), the rows gone; no question.
    void clear();

    const ObservedRows<HistoryViewRow>& rows() const { return m_rows; }
    ObservedRows<HistoryViewRow>& rows() { return m_rows; }
    // Why the last filling stopped, if it did.
    const std::optional<std::string>& problem() const { return m_problem; }

private:
    void fill(bool withMessage);
    void tell(std::string text, bool withMessage);

    std::filesystem::path m_programFolder;
    platform::Dialogs& m_dialogs;
    ObservedRows<HistoryViewRow> m_rows;
    std::optional<std::string> m_problem;
};

} // namespace veskar::console
