/*
 * Builds the sample-submission tab and mirrors a SubmissionModel: each button passes its action to
 * the model and then calls render. render shows or hides the upload group, resets the bar when
 * idle, and enables browse and delete as the model says. While submitting, a timer passes the
 * model's progress to showTransfer. A finished job reaches finishJob through jobFinished; it
 * renders and then calls afterJob, if set.
 */
#include "console/ui/SubmissionPage.h"

#include "uicommon/OnThreadOf.h"

#include "console/ui/PageParts.h"

#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace veskar::console::ui {

namespace {

QString u8(const char* text) {
    return QString::fromUtf8(text);
}
constexpr int PollIntervalMs = 100;

} // namespace

SubmissionPage::SubmissionPage(SubmissionModel& model, QWidget* parent)
    : QWidget(parent), m_model(model) {
    // A cancelled dialog yields an empty list, so browsing adds nothing.
    chooseFiles = [this] {
        QFileDialog dialog(this);
        dialog.setFileMode(QFileDialog::ExistingFiles);
        dialog.setOption(QFileDialog::ReadOnly, false);
        dialog.setSizeGripEnabled(true);
        return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles() : QStringList();
    };
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    auto* caption = new QLabel(u8("准备提交的文件列表:"));
    caption->setObjectName("Label9");
    layout->addWidget(caption);
    m_list = checkList("CheckListBox1", m_model.rows());
    // A click may change which rows are ticked, so only the delete button's state is refreshed,
    // without a full render.
    connect(m_list, &QListView::clicked, this, [this] {
        m_model.listClicked();
        m_delete->setEnabled(m_model.deleteEnabled());
    });
    layout->addWidget(m_list, 1);
    m_email = addEmailRow(layout, "Label15", "Edit_email_FTP1");

    auto* buttons = new QHBoxLayout;
    auto button = [&](const char* name, const char* caption, auto action) {
        return addButton(buttons, name, caption, this, [this, action] {
            action();
            render();
        });
    };
    m_open = button("Button_FTP_Open", "浏览...", [this] {
        std::vector<std::string> chosen;
        for (const QString& file : chooseFiles())
            chosen.push_back(file.toStdString());
        // addFiles is called only when at least one file was chosen.
        if (!chosen.empty()) m_model.addFiles(chosen);
    });
    m_delete = button("Button_FTP_del", "删除所选", [this] {
        QModelIndex current = m_list->currentIndex();
        // Any valid current index counts as the row to delete, even one that is not selected; no
        // current index gives nullopt.
        m_model.deleteSelected(current.isValid() ? std::optional<std::size_t>(current.row())
                                                 : std::nullopt);
    });
    button("Button_FTP_Up", "提交",
           [this] { m_model.submitTicked(m_email->text().toStdString()); });
    buttons->addStretch(1);
    layout->addLayout(buttons);

    auto upload = addUploadGroup(layout, "GroupBox_FTP", "Label1", "ProgressBar_FTP");
    m_group = upload.group;
    m_bar = upload.bar;

    m_poll = new QTimer(this);
    m_poll->setInterval(PollIntervalMs);
    connect(m_poll, &QTimer::timeout, this, [this] { showProgress(); });
    m_model.jobFinished = veskar::ui::onThreadOf(this, [this] { finishJob(); });
    render();
}

void SubmissionPage::finishJob() {
    // If the model's finishJob reports nothing to show, neither render nor afterJob runs. afterJob
    // comes after render, so it sees the updated page.
    if (!m_model.finishJob()) return;
    render();
    if (afterJob) afterJob();
}

void SubmissionPage::showProgress() {
    showTransfer(m_bar, m_model.progress());
}

void SubmissionPage::render() {
    bool busy = m_model.submitting();
    if (busy && !m_poll->isActive()) m_poll->start();
    if (!busy) m_poll->stop();
    m_group->setVisible(m_model.groupVisible());
    // The bar returns to zero when idle, so the next upload starts from an empty bar.
    if (!busy) m_bar->setValue(0);
    m_open->setEnabled(m_model.openEnabled());
    m_delete->setEnabled(m_model.deleteEnabled());
}

} // namespace veskar::console::ui
