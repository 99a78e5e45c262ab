#pragma once

#include "common/Job.h"
#include "console/SampleSubmission.h"
#include "console/TickedPath.h"
#include "platform/Dialogs.h"
#include "platform/DriveMap.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace veskar::console {

// A picked sample as the list shows it: its Windows path, or its own path on no drive.
std::string samplePathText(const std::string& native, const platform::DriveMap& drives);

// The "提交样本" tab without its widgets: the list of files to send, the reply address and the
// submission, which runs on a job off the window thread.
class SubmissionModel {
public:
    struct Context {
        platform::Dialogs& dialogs;
        // The console's information dialog (it turns the window to its first tab).
        std::function<void(const std::string& caption, const std::string& text)> showInfo;
        SampleSender sender;
        // Turns the picked files into the Windows paths the list shows.
        const platform::DriveMap& drives;
    };
    explicit SubmissionModel(Context context) : m_ctx(std::move(context)) {}

    // Called on the job's thread when a submission ends (the window posts it on).
    std::function<void()> jobFinished;

    // "浏览...": the chosen files (native paths) go to the end of the list in Windows form,
    // then every entry is ticked.
    void addFiles(const std::vector<std::string>& chosen);
    // A click in this list or in the detection tab's: "删除所选" becomes usable.
    void listClicked() { m_deleteEnabled = true; }
    // "删除所选": removes the selected entry and disables itself.
    void deleteSelected(std::optional<std::size_t> row);
    // "提交" with the e-mail field's text.
    void submitTicked(const std::string& email);
    // On the window thread once the job is done; false while it runs.
    bool finishJob();
    void waitForJob(); // tests
    // The state at console start: "删除所选" disabled, the upload group hidden.
    void resetAtStart() { m_deleteEnabled = false; }

    TickedPaths& rows() { return m_rows; }
    const TickedPaths& rows() const { return m_rows; }
    bool submitting() const { return m_job != nullptr; }
    bool openEnabled() const { return !m_job; } // "浏览..."
    bool deleteEnabled() const { return m_deleteEnabled && !m_job; }
    bool groupVisible() const { return m_job != nullptr; } // "GroupBox_FTP"
    JobProgress progress() const { return m_job ? m_job->progress() : JobProgress{}; }

private:
    Context m_ctx;
    TickedPaths m_rows;
    bool m_deleteEnabled = false;
    std::unique_ptr<Job<SendOutcome>> m_job;
};

} // namespace veskar::console
