#pragma once

// Pieces the console's tabs share: a named button, a list of checkable paths kept in step
// with its model's rows, the reply-address row, and the upload group with its progress bar.

#include "common/Job.h"

#include <QBoxLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>
#include <vector>

namespace veskar::console::ui {

// A button named `name` with `caption`, added to `row`; each click runs `action`.
template <typename Action>
QPushButton* addButton(QBoxLayout* row, const char* name, const char* caption, QObject* owner,
                       Action action) {
    auto* button = new QPushButton(QString::fromUtf8(caption));
    button->setObjectName(name);
    QObject::connect(button, &QPushButton::clicked, owner, std::move(action));
    row->addWidget(button);
    return button;
}

// A list whose check marks write through to `rows` (each row has `path` and `checked`).
template <typename Row>
QListWidget* checkList(const char* name, std::vector<Row>& rows, QWidget* owner) {
    auto* list = new QListWidget;
    list->setObjectName(name);
    QObject::connect(list, &QListWidget::itemChanged, owner, [list, &rows](QListWidgetItem* item) {
        int row = list->row(item);
        if (row >= 0 && static_cast<std::size_t>(row) < rows.size())
            rows[row].checked = item->checkState() == Qt::Checked;
    });
    return list;
}

// Shows the rows, each with its check mark, without echoing the changes back.
template <typename Row> void showRows(QListWidget* list, const std::vector<Row>& rows) {
    QSignalBlocker block(list);
    list->clear();
    for (const auto& row : rows) {
        auto* item = new QListWidgetItem(QString::fromStdString(row.path));
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(row.checked ? Qt::Checked : Qt::Unchecked);
        list->addItem(item);
    }
}

// "E-mail 地址 (如果你需要回复)" and its field, which starts as "@".
inline QLineEdit* addEmailRow(QBoxLayout* layout, const char* labelName, const char* editName) {
    auto* row = new QHBoxLayout;
    auto* caption = new QLabel(QString::fromUtf8("E-mail 地址 (如果你需要回复)"));
    caption->setObjectName(labelName);
    auto* edit = new QLineEdit("@");
    edit->setObjectName(editName);
    row->addWidget(caption);
    row->addWidget(edit, 1);
    layout->addLayout(row);
    return edit;
}

struct UploadGroup {
    QGroupBox* group;
    QProgressBar* bar;
};

// "请稍等...." and a progress bar from 0 to 100, shown while an upload runs.
inline UploadGroup addUploadGroup(QBoxLayout* layout, const char* groupName, const char* labelName,
                                  const char* barName) {
    auto* group = new QGroupBox;
    group->setObjectName(groupName);
    auto* inner = new QHBoxLayout(group);
    auto* wait = new QLabel(QString::fromUtf8("请稍等...."));
    wait->setObjectName(labelName);
    auto* bar = new QProgressBar;
    bar->setObjectName(barName);
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->setTextVisible(true);
    inner->addWidget(wait);
    inner->addWidget(bar, 1);
    layout->addWidget(group);
    return UploadGroup{group, bar};
}

// Bytes sent of the total as the bar's percent.
inline void showTransfer(QProgressBar* bar, const JobProgress& sent) {
    if (sent.total > 0)
        bar->setValue(static_cast<int>(std::min(sent.done, sent.total) * 100 / sent.total));
}

} // namespace veskar::console::ui
