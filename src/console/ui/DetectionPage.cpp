/*
 * Builds the detection tab from DetectionModel and keeps the widgets in step with it. Each button
 * runs one model action and then calls render(). render() starts a 100 ms poll timer while a run
 * or a submission is busy, and stops it otherwise. Each tick of the timer lets the model take in
 * new rows, then refreshes the path label and the upload bar. When the model reports that a job
 * finished, the callback passes through onThreadOf with this page and calls finishJobs(). That
 * re-renders the page and then calls afterJob.
 */
#include "console/ui/DetectionPage.h"

#include "uicommon/OnThreadOf.h"

#include "console/ui/PageParts.h"

#include <QCheckBox>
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

DetectionPage::DetectionPage(DetectionModel& model, QWidget* parent)
    : QWidget(parent), m_model(model) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    auto* explain = new QLabel(u8("智能探测内存中运行的木马病毒或者恶意软件，我们建议您上报..."));
    explain->setObjectName("Label17");
    explain->setWordWrap(true);
    layout->addWidget(explain);
    auto* caption = new QLabel(u8("可疑文件列表:"));
    caption->setObjectName("Label16");
    layout->addWidget(caption);
    // The list is a view over the model's own rows, so ticking a path changes that row directly.
    m_list = checkList("CheckListBox2", m_model.rows());
    connect(m_list, &QListView::clicked, this, [this] {
        if (onListClicked) onListClicked();
    });
    layout->addWidget(m_list, 1);
    m_path = new QLabel;
    m_path->setObjectName("Label12");
    layout->addWidget(m_path);

    m_email = addEmailRow(layout, "Label14", "Edit_Email_1");

    auto* buttons = new QHBoxLayout;
    auto* tickAll = new QCheckBox(u8("全选"));
    tickAll->setObjectName("CheckBox_tance1");
    // The box starts ticked. A click passes its new state to setAllTicked for every row at once.
    tickAll->setChecked(true);
    connect(tickAll, &QCheckBox::clicked, this, [this](bool on) {
        m_model.setAllTicked(on);
        render();
    });
    buttons->addWidget(tickAll);
    buttons->addStretch(1);
    // Running render() after every action lets the start caption, the enabled buttons and the poll
    // timer follow the model's new state.
    auto button = [&](const char* name, const char* caption, auto action) {
        return addButton(buttons, name, caption, this, [this, action] {
            action();
            render();
        });
    };
    // One button both starts and stops a run. render() changes its caption to "停止" while the model
    // is running.
    m_start = button("Button_tance_star_1", "开始探测", [this] { m_model.toggleRun(); });
    button("Button_tance_Sub_4", "上报",
           [this] { m_model.submitTicked(m_email->text().toStdString()); });
    m_clean = button("Button_tance_clean_6", "清空", [this] { m_model.clearList(); });
    layout->addLayout(buttons);

    auto upload = addUploadGroup(layout, "GroupBox_tance_1", "Label13", "ProgressBar_tance_1");
    m_group = upload.group;
    m_bar = upload.bar;

    m_poll = new QTimer(this);
    m_poll->setInterval(PollIntervalMs);
    connect(m_poll, &QTimer::timeout, this, [this] { poll(); });
    // The model holds a callback bound by onThreadOf to this page, so the end of a job comes back
    // to this widget before anything is rendered.
    m_model.jobFinished = veskar::ui::onThreadOf(this, [this] { finishJobs(); });
    render();
}

void DetectionPage::finishJobs() {
    // When the model reports that nothing was finished, the page stays as it is and afterJob is
    // not called.
    if (!m_model.finishJobs()) return;
    render();
    if (afterJob) afterJob();
}

void DetectionPage::poll() {
    m_model.poll(); // new rows go into the list as they are found
    m_path->setText(QString::fromStdString(m_model.pathLabel));
    showTransfer(m_bar, m_model.submitProgress());
}

void DetectionPage::render() {
    bool busy = m_model.running() || m_model.submitting();
    // QTimer::start restarts an active timer, so the timer is started only when it is not already
    // running.
    if (busy && !m_poll->isActive()) m_poll->start();
    if (!busy) m_poll->stop();
    m_start->setText(m_model.running() ? u8("停止") : u8("开始探测"));
    m_path->setText(QString::fromStdString(m_model.pathLabel));
    m_group->setVisible(m_model.submitting());
    // The bar goes back to zero between uploads, so the next upload starts from an empty bar.
    if (!m_model.submitting()) m_bar->setValue(0);
    m_start->setEnabled(!m_model.submitting());
    m_clean->setEnabled(!m_model.submitting());
}

} // namespace veskar::console::ui
