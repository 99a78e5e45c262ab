#include "console/ui/HistoryPage.h"

#include "console/ui/PageParts.h"
#include "uicommon/RowsTableModel.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

namespace veskar::console::ui {

HistoryPage::HistoryPage(HistoryModel& model, QWidget* parent) : QWidget(parent), m_model(model) {
    auto* layout = new QVBoxLayout(this);
    // The list's columns need all the width beside the web frame.
    layout->setContentsMargins(0, 4, 0, 4);
    m_problem = new QLabel;
    m_problem->setObjectName("Label_history_problem");
    m_problem->setWordWrap(true);
    m_problem->setStyleSheet("color: #c00000;");
    m_problem->hide();
    layout->addWidget(m_problem);
    m_list = new QTreeView;
    m_list->setObjectName("ListView1");
    auto* rows = new veskar::ui::RowsTableModel<HistoryViewRow>(
        m_model.rows(),
        {{"木马病毒名称", &HistoryViewRow::threatName},
         {"路径", &HistoryViewRow::path},
         {"日期", &HistoryViewRow::date}},
        m_list);
    rows->toolTips = true; // what a narrow column cuts off
    m_list->setModel(rows);
    m_list->header()->setStretchLastSection(false);
    for (int c = 0; c < ColumnCount; ++c)
        m_list->setColumnWidth(c, MinimumWidths[c]);
    // The vertical scroll bar comes and goes with the rows: the columns follow the room.
    m_list->viewport()->installEventFilter(this);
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
    const auto& problem = m_model.problem();
    m_problem->setText(problem ? QString::fromStdString(*problem) : QString());
    m_problem->setVisible(problem.has_value());
    fitColumns();
}

int HistoryPage::contentWidth(int column) const {
    // The widest text of the column with the item's margins, and the caption.
    constexpr int Margins = 12;
    int widest = m_list->header()->sectionSizeHint(column);
    QFontMetrics metrics(m_list->font());
    const QAbstractItemModel* rows = m_list->model();
    for (int i = 0; i < rows->rowCount(); ++i)
        widest = std::max(
            widest, metrics.horizontalAdvance(rows->index(i, column).data().toString()) + Margins);
    return std::max(MinimumWidths[column], widest);
}

void HistoryPage::fitColumns() {
    // The date always whole; the name as wide as its text while the path keeps its first
    // width (a longer name is cut, its whole text in the tooltip); the path the room left.
    // No column narrower than its first width.
    int room = m_list->viewport()->width();
    int date = contentWidth(2);
    int name =
        std::max(MinimumWidths[0], std::min(contentWidth(0), room - date - MinimumWidths[1]));
    int path = std::max(MinimumWidths[1], room - name - date);
    m_list->setColumnWidth(0, name);
    m_list->setColumnWidth(1, path);
    m_list->setColumnWidth(2, date);
}

bool HistoryPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_list->viewport() && event->type() == QEvent::Resize) fitColumns();
    return QWidget::eventFilter(watched, event);
}

} // namespace veskar::console::ui
