#include "console/ui/HistoryPage.h"

#include "console/ui/PageParts.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace veskar::console::ui {

HistoryPage::HistoryPage(HistoryModel& model, QWidget* parent) : QWidget(parent), m_model(model) {
    auto* layout = new QVBoxLayout(this);
    m_list = new QTreeWidget;
    m_list->setObjectName("ListView1");
    m_list->setHeaderLabels(
        {QString::fromUtf8("木马病毒名称"), QString::fromUtf8("路径"), QString::fromUtf8("日期")});
    m_list->setColumnWidth(0, 100);
    m_list->setColumnWidth(1, 250);
    m_list->setColumnWidth(2, 70);
    m_list->setRootIsDecorated(false);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setStyleSheet("QTreeView::item { border: 1px solid #d0d0d0; border-top: none; "
                          "border-left: none; }"); // grid lines
    layout->addWidget(m_list, 1);
    auto* buttons = new QHBoxLayout;
    addButton(buttons, "Button2", "刷新", this, [this] {
        m_model.load();
        render();
    });
    addButton(buttons, "Button3", "复制", this, [this] {
        if (auto text = m_model.copyText())
            QApplication::clipboard()->setText(QString::fromStdString(*text));
    });
    addButton(buttons, "Button4", "清空", this, [this] {
        m_model.clear();
        render();
    });
    buttons->addStretch(1);
    layout->addLayout(buttons);
}

void HistoryPage::render() {
    m_list->clear();
    for (const auto& row : m_model.rows())
        m_list->addTopLevelItem(new QTreeWidgetItem({QString::fromStdString(row.threatName),
                                                     QString::fromStdString(row.path),
                                                     QString::fromStdString(row.date)}));
}

} // namespace veskar::console::ui
