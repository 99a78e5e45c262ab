#include "submit/ui/SubmitWindow.h"

#include <QApplication>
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
    : QWidget(parent), m_arguments(std::move(arguments)) {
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

    SubmitServices services{dialogs, clock, [] { QApplication::processEvents(); },
                            [this] { render(); }};
    m_model = std::make_unique<SubmitModel>(std::move(programFolder), services);
}

void SubmitWindow::render() {
    const SubmitView& v = m_model->view();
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
    QTimer::singleShot(0, this, [this] {
        if (m_model->handleArguments(m_arguments)) close();
    });
}

} // namespace veskar::submit::ui
