#pragma once

#include "common/Job.h"
#include "submit/SubmitModel.h"
#include "uicommon/CrossThreadDialogs.h"

#include <QWidget>

#include <memory>

class QGroupBox;
class QListView;
class QProgressBar;
class QTimer;

namespace veskar::submit::ui {

// The uploader's window "Veskar反木马": the hand-off list, the progress bar and the waiting
// note. Once shown it runs the modes of its command line as a job off the window thread,
// draws their progress and closes when they are done; closing it ends the transfer, and the
// window goes once the job has ended.
class SubmitWindow : public QWidget {
public:
    SubmitWindow(std::filesystem::path programFolder, platform::Dialogs& dialogs,
                 const platform::Clock& clock, std::vector<std::string> arguments,
                 QWidget* parent = nullptr);
    ~SubmitWindow() override;
    SubmitModel& model() { return *m_model; }
    void render();
    bool busy() const { return m_job != nullptr; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void jobFinished();

    veskar::ui::CrossThreadDialogs m_dialogs;
    std::unique_ptr<SubmitModel> m_model;
    std::unique_ptr<Job<bool>> m_job;
    QTimer* m_timer = nullptr;
    std::vector<std::string> m_arguments;
    bool m_activated = false;
    bool m_closeRequested = false;
    QListView* m_list = nullptr;
    QProgressBar* m_progress = nullptr;
    QGroupBox* m_group = nullptr;
};

} // namespace veskar::submit::ui
