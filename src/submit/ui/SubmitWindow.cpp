#include "submit/ui/SubmitWindow.h"

#include "uicommon/OnThreadOf.h"
#include "uicommon/RowsTableModel.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace veskar::submit::ui {

SubmitWindow::SubmitWindow(std::filesystem::path programFolder, platform::Dialogs& dialogs,
                           const platform::Clock& clock, std::vector<std::string> arguments,
                           QWidget* parent)
    : QWidget(parent), m_dialogs(dialogs, this), m_arguments(std::move(arguments)) {
    setObjectName("TForm1");
    setWindowTitle(QString::fromUtf8("Veskar反木马"));
    setFixedSize(415, 251);
    auto* layout = new QVBoxLayout(this);
    m_list = new QListView;
    m_list->setObjectName("ListBox1");
    layout->addWidget(m_list, 1);
    m_group = new QGroupBox;
    m_group->setObjectName("GroupBox1");
    auto* groupLayout = new QVBoxLayout(m_group);
    auto* note = new QLabel(QString::fromUtf8("上报这些可疑文件可能需要几分钟，请稍等..."));
    note->setObjectName("Label1");
    groupLayout->addWidget(note);
    m_group->hide();
    layout->addWidget(m_group);
    m_progress = new QProgressBar;
    m_progress->setObjectName("ProgressBar1");
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_progress->setTextVisible(true);
    layout->addWidget(m_progress);
    auto* button = new QPushButton(QString::fromUtf8("正在上报"));
    button->setObjectName("Button1");
    button->setEnabled(false);
    layout->addWidget(button);

    m_model =
        std::make_unique<SubmitModel>(std::move(programFolder), SubmitServices{m_dialogs, clock});
    m_list->setModel(new veskar::ui::RowsTableModel<SubmitListRow>(
        m_model->listRows(), {{"", &SubmitListRow::path}}, m_list));
    m_timer = new QTimer(this);
    m_timer->setInterval(100);
    connect(m_timer, &QTimer::timeout, this, [this] { render(); });
}

SubmitWindow::~SubmitWindow() {
    // The window closes only once its job has ended (closeEvent), so a job is left here only
    // when the window goes without being closed. A message it waits to show is dropped so
    // that it can end; it is asked to stop and its thread is joined.
    m_dialogs.close();
    m_job.reset();
}

void SubmitWindow::render() {
    m_model->takeListLines();
    const SubmitView v = m_model->view();
    m_progress->setRange(0, std::max(v.progressMax, 1));
    m_progress->setValue(std::min(v.progressPosition, std::max(v.progressMax, 1)));
    m_group->setVisible(v.groupVisible);
}

void SubmitWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_activated) return;
    m_activated = true;
    // Painted first, then the modes of the command line run, and the window closes after.
    m_timer->start();
    m_job = std::make_unique<Job<bool>>(
        [this](JobControl& control) { return m_model->handleArguments(m_arguments, &control); },
        veskar::ui::onThreadOf(this, [this] { jobFinished(); }));
}

void SubmitWindow::jobFinished() {
    if (!m_job) return;
    // An error the modes threw ends the send as a failed send ends: its message, then the
    // window closes.
    bool close = takeOrFailure(*m_job, [this](const std::string&) {
        m_dialogs.showMessage("错误", std::string(FailureText), platform::DialogIcon::Warning);
        return true;
    });
    m_job.reset();
    m_timer->stop();
    render();
    if (close || m_closeRequested) this->close();
}

void SubmitWindow::closeEvent(QCloseEvent* event) {
    // Closing ends a transfer at once: the job is asked to stop and the window closes when
    // it has ended, so the process never ends in the middle of writing an archive and no
    // invisible process goes on uploading. Nothing waits here.
    if (m_job) {
        m_job->cancel();
        m_closeRequested = true;
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

} // namespace veskar::submit::ui
