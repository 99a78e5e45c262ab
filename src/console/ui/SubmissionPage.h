#pragma once

#include "console/SubmissionModel.h"

#include <QWidget>

#include <functional>

class QGroupBox;
class QLineEdit;
class QListView;
class QProgressBar;
class QPushButton;
class QTimer;

namespace veskar::console::ui {

// The "提交样本" tab's left side: the files to send, the reply address, browse, delete and
// submit, and the upload's progress.
class SubmissionPage : public QWidget {
public:
    explicit SubmissionPage(SubmissionModel& model, QWidget* parent = nullptr);
    void render();
    // After a job ended (its dialogs may have turned the window to another tab).
    std::function<void()> afterJob;
    // The file dialog; tests replace it.
    std::function<QStringList()> chooseFiles;

private:
    void finishJob();
    void showProgress();

    SubmissionModel& m_model;
    QListView* m_list = nullptr;
    QLineEdit* m_email = nullptr;
    QPushButton* m_open = nullptr;
    QPushButton* m_delete = nullptr;
    QGroupBox* m_group = nullptr;
    QProgressBar* m_bar = nullptr;
    QTimer* m_poll = nullptr;
};

} // namespace veskar::console::ui
