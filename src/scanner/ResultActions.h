#pragma once

#include "common/ObservedRows.h"
#include "scanner/ScanHistory.h"
#include "scanner/ScannerWindowModel.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace veskar::scanner {

// The actions of the two result pages and of the hidden log page.
class ResultActions {
public:
    explicit ResultActions(ScannerWindowModel& model) : m_model(model) {}

    // "清除木马病毒": removes every ticked file through the driver and logs it, on the calling
    // thread (the command line); the window runs the same steps as a RemovalJob.
    void removeTicked();
    // "全选": sets every row's tick to the box's state.
    void setAllTicked(bool checked);
    // The four search-menu captions, from the search list; nothing for those it lacks.
    std::array<std::optional<std::string>, 4> searchMenuCaptions() const;
    // The address of search entry k for a path: the prefix and the percent-encoded file name.
    std::optional<std::string> searchAddress(std::size_t entry, const std::string& path) const;
    void search(std::size_t entry, ResultView view, std::optional<std::size_t> row);
    // "文件定位": shows the selected row's file in the file manager.
    void locate(ResultView view, std::optional<std::size_t> row);
    // "上传误报文件": hands the selected file to the uploader.
    void reportFalsePositive(std::optional<std::size_t> row);
    // "提交可疑文件": hands every suspicious file and the examined digests to the uploader.
    void submitSuspicious();
    // "清空": removes every suspicious row.
    void clearSuspicious();

    // The hidden log page: the rows of his.log as last read, and their reread ("Refresh").
    ObservedRows<HistoryRow>& historyRows() { return m_historyRows; }
    void refreshHistoryRows();
    std::string historyText() const;
    void clearHistoryLog();

private:
    std::optional<std::string> rowPath(ResultView view, std::optional<std::size_t> row) const;
    ScannerWindowModel& m_model;
    ObservedRows<HistoryRow> m_historyRows;
};

} // namespace veskar::scanner
