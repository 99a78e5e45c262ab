#pragma once

#include "console/SnapshotModel.h"

#include <QWidget>

#include <functional>
#include <string>

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTimer;
class QTreeView;

namespace veskar::console::ui {

// The "系统快照" tab's left side: creation, the check with its scope and executables boxes,
// the list of changed files with its buttons and menu.
class SnapshotPage : public QWidget {
public:
    // `startDate` is the date label as the console read it at start.
    SnapshotPage(SnapshotModel& model, std::function<std::string()> startDate,
                 QWidget* parent = nullptr);
    void render();

private:
    void finishJob();
    void showProgress();
    void showListMenu(const QPoint& at);
    std::optional<std::size_t> selectedRow() const;

    SnapshotModel& m_model;
    std::function<std::string()> m_startDate;
    QLabel* m_date = nullptr;
    QRadioButton* m_scopeW = nullptr;
    QRadioButton* m_scopeS = nullptr;
    QCheckBox* m_executables = nullptr;
    QCheckBox* m_allFiles = nullptr;
    QCheckBox* m_tickAll = nullptr;
    QTreeView* m_list = nullptr;
    QLabel* m_checkPath = nullptr;
    QPushButton* m_checkButton = nullptr;
    QGroupBox* m_creating = nullptr;
    QLabel* m_createPath = nullptr;
    QTimer* m_progress = nullptr;
};

} // namespace veskar::console::ui
