#include "submit/ui/SubmitWindow.h"

#include "uicommon/OnThreadOf.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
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
    m_list = new QListWidget;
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
    m_timer = new QTimer(this);
    m_timer->setInterval(100);
    connect(m_timer, &QTimer::timeout, this, [this] { render(); });
}

SubmitWindow::~SubmitWindow() {
    // The job may be waiting for a message box of this window's thread: let it end first.
    if (m_job) m_job->cancel();
    while (m_job && !m_job->finished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    m_job.reset();
}

void SubmitWindow::render() {
    const SubmitView v = m_model->view();
    for (; m_linesShown < v.listLines.size(); ++m_linesShown)
        m_list->addItem(QString::fromStdString(v.listLines[m_linesShown]));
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
    bool close = m_job->take();
    m_job.reset();
    m_timer->stop();
    render();
    if (close) this->close();
}

void SubmitWindow::closeEvent(QCloseEvent* event) {
    // Closing the window ends a transfer at once; the job then finishes on its own and no
    // invisible process goes on uploading.
    if (m_job) m_job->cancel();
    QWidget::closeEvent(event);
}

} // namespace veskar::submit::ui
