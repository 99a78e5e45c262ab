#pragma once

#include "console/HistoryModel.h"

#include <QWidget>

class QTreeWidget;

namespace veskar::console::ui {

// The "查杀历史" tab's left side: the history list and its three buttons.
class HistoryPage : public QWidget {
public:
    explicit HistoryPage(HistoryModel& model, QWidget* parent = nullptr);
    void render();

private:
    HistoryModel& m_model;
    QTreeWidget* m_list = nullptr;
};

} // namespace veskar::console::ui
