#pragma once

#include "submit/SubmitModel.h"

#include <QWidget>

#include <memory>

class QGroupBox;
class QListWidget;
class QProgressBar;

namespace veskar::submit::ui {

// The uploader's window "Veskar反木马": the hand-off list, the progress bar and the waiting
// note; it runs the modes of its command line once shown, then closes.
class SubmitWindow : public QWidget {
public:
    SubmitWindow(std::filesystem::path programFolder, platform::Dialogs& dialogs,
                 const platform::Clock& clock, std::vector<std::string> arguments,
                 QWidget* parent = nullptr);
    SubmitModel& model() { return *m_model; }
    void render();

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<SubmitModel> m_model;
    std::vector<std::string> m_arguments;
    bool m_activated = false;
    QListWidget* m_list = nullptr;
    QProgressBar* m_progress = nullptr;
    QGroupBox* m_group = nullptr;
    std::size_t m_linesShown = 0;
};

} // namespace veskar::submit::ui
