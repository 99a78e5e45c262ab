#pragma once

#include "console/HistoryModel.h"

#include <QWidget>

class QLabel;
class QTreeView;

namespace veskar::console::ui {

// The "查杀历史" tab's left side: the history list and its three buttons.
class HistoryPage : public QWidget {
public:
    explicit HistoryPage(HistoryModel& model, QWidget* parent = nullptr);
    void render();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static constexpr int ColumnCount = 3;
    // "木马病毒名称", "路径", "日期": the widths the columns never go below.
    static constexpr int MinimumWidths[ColumnCount] = {100, 250, 70};
    int contentWidth(int column) const;
    void fitColumns();

    HistoryModel& m_model;
    QLabel* m_problem = nullptr;
    QTreeView* m_list = nullptr;
};

} // namespace veskar::console::ui
