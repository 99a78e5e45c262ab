#pragma once

// Pieces the console's tabs share: a named button, a list of checkable paths over its
// model's rows, the reply-address row, and the upload group with its progress bar.

#include "common/Job.h"
#include "console/TickedPath.h"
#include "uicommon/RowsTableModel.h"

#include <QBoxLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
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

// The model of a list of ticked paths: the path, its tick in the row.
inline QAbstractItemModel* tickedPathsModel(TickedPaths& rows, const char* caption,
                                            QObject* parent) {
    return new veskar::ui::RowsTableModel<TickedPath>(rows, {{caption, &TickedPath::path}}, parent);
}

// A list of the paths of `rows`, each with its check mark, which writes through to the rows.
inline QListView* checkList(const char* name, TickedPaths& rows) {
    auto* list = new QListView;
    list->setObjectName(name);
    list->setModel(tickedPathsModel(rows, "", list));
    return list;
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
