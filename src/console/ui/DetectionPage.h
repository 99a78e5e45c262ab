#pragma once

#include "console/DetectionModel.h"

#include <QWidget>

#include <functional>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListView;
class QProgressBar;
class QPushButton;
class QTimer;

namespace veskar::console::ui {

// The "探测可疑模块" tab's left side: the candidate list, the run and its path label, the
// reply address and the submission with its progress.
class DetectionPage : public QWidget {
public:
    explicit DetectionPage(DetectionModel& model, QWidget* parent = nullptr);
    void render();
    // After a job ended (its dialogs may have turned the window to another tab).
    std::function<void()> afterJob;
    // The upload group; the console hides it at start.
    QGroupBox* uploadGroup() const { return m_group; }
    // A click in the candidate list (the console passes it on to the submission tab).
    std::function<void()> onListClicked;

private:
    void finishJobs();
    void poll();

    DetectionModel& m_model;
    QListView* m_list = nullptr;
    QLabel* m_path = nullptr;
    QLineEdit* m_email = nullptr;
    QPushButton* m_start = nullptr;
    QPushButton* m_clean = nullptr;
    QGroupBox* m_group = nullptr;
    QProgressBar* m_bar = nullptr;
    QTimer* m_poll = nullptr;
};

} // namespace veskar::console::ui
