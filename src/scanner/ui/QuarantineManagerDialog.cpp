/*
 * A modal window over a QuarantineManagerModel that shows its rows in a three-column list with
 * restore, delete and select-all controls. Each control calls the model and then render(), which
 * enables the controls only while the model is not busy. The end of a job reaches finishJob on the
 * window's thread through the model's jobFinished callback. Showing the window reloads the list
 * unless a job is still running.
 */
#include "scanner/ui/QuarantineManagerDialog.h"

#include "uicommon/OnThreadOf.h"
#include "uicommon/RowsTableModel.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace veskar::scanner::ui {

QuarantineManagerDialog::QuarantineManagerDialog(QuarantineManagerModel& model, QWidget* parent)
    : QDialog(parent), m_model(model) {
    setObjectName("TForm3");
    setWindowTitle(QString::fromUtf8("Veskar反木马 - 隔离区"));
    setFixedSize(568, 392);
    setModal(true);
    // The job's end is carried over to the window thread, which then shows its messages.
    m_model.jobFinished = veskar::ui::onThreadOf(this, [this] { finishJob(); });
    auto* layout = new QVBoxLayout(this);
    auto* warning = new QLabel(QString::fromUtf8("注意：如果选择删除文件，以后将不可恢复该文件。"));
    warning->setObjectName("Label1");
    layout->addWidget(warning);
    m_list = new QTreeView;
    m_list->setObjectName("ListView_Quarantine");
    // The table model reads the model's rows in place, showing originalPath, threatName and date
    // in that order; the list view is its parent.
    m_list->setModel(
        new veskar::ui::RowsTableModel<QuarantineRow>(m_model.rows(),
                                                      {{"原路径", &QuarantineRow::originalPath},
                                                       {"木马名称", &QuarantineRow::threatName},
                                                       {"隔离时间", &QuarantineRow::date}},
                                                      m_list));
    // The three widths add up to 530 pixels inside the fixed 568-pixel-wide window.
    m_list->setColumnWidth(0, 350);
    m_list->setColumnWidth(1, 100);
    m_list->setColumnWidth(2, 80);
    m_list->setRootIsDecorated(false);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Items get only right and bottom borders, so neighbouring cells share one line instead of
    // two.
    m_list->setStyleSheet("QTreeView::item { border: 1px solid #d0d0d0; border-top: none; "
                          "border-left: none; }"); // grid lines
    layout->addWidget(m_list, 1);
    auto* buttons = new QHBoxLayout;
    m_selectAll = new QCheckBox(QString::fromUtf8("全选"));
    m_selectAll->setObjectName("CheckBox1");
    // Ticks or unticks every row in the model. render then sets the box from the model's selectAll
    // rather than from the click.
    connect(m_selectAll, &QCheckBox::clicked, this, [this](bool checked) {
        m_model.setAllTicked(checked);
        render();
    });
    buttons->addWidget(m_selectAll);
    buttons->addStretch(1);
    auto* restore = m_restore = new QPushButton(QString::fromUtf8("恢复文件"));
    restore->setObjectName("suiButton1");
    // The render right after the call disables every control if the model now reports busy.
    connect(restore, &QPushButton::clicked, this, [this] {
        m_model.restoreTicked();
        render();
    });
    auto* remove = m_delete = new QPushButton(QString::fromUtf8("删除隔离区文件"));
    remove->setObjectName("suiButton2");
    connect(remove, &QPushButton::clicked, this, [this] {
        m_model.deleteTicked();
        render();
    });
    auto* close = new QPushButton(QString::fromUtf8("关闭"));
    close->setObjectName("suiButton3");
    // accept ends the modal exec. A job still running is not stopped by closing.
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    for (QPushButton* b : {restore, remove, close})
        buttons->addWidget(b);
    layout->addLayout(buttons);
}

void QuarantineManagerDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Every showing starts from the current index. A restore or delete still running (the
    // window was closed meanwhile; the job goes on to its end, a file at a time) keeps its
    // rows: its ending updates them.
    if (!m_model.busy()) m_model.loadQuarantineList();
    render();
}

void QuarantineManagerDialog::finishJob() {
    // Renders only when the model reports that it handled a finished job.
    if (m_model.finishJob()) render();
}

void QuarantineManagerDialog::render() {
    bool idle = !m_model.busy();
    // The list is disabled too, so rows cannot be ticked while a job works through them.
    for (QWidget* w : {static_cast<QWidget*>(m_restore), static_cast<QWidget*>(m_delete),
                       static_cast<QWidget*>(m_selectAll), static_cast<QWidget*>(m_list)})
        w->setEnabled(idle);
    // Keeps the box in step with the model after a reload or a finished job has changed the rows.
    m_selectAll->setChecked(m_model.selectAll());
}

} // namespace veskar::scanner::ui
