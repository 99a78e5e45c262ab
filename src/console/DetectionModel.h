#pragma once

#include "common/Job.h"
#include "common/Result.h"
#include "console/DetectionRun.h"
#include "console/SampleSubmission.h"
#include "console/TickedPath.h"
#include "platform/Dialogs.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace veskar::console {

// The "探测可疑模块" tab without its widgets. A run and a submission each go on a job off the
// window thread; the window calls poll() from a timer while one is on, and finishJobs() when
// a job says it is done.
class DetectionModel {
public:
    struct Context {
        std::filesystem::path programFolder;
        const platform::DriveMap& drives;
        const SpecialFolderList& folders;
        platform::Dialogs& dialogs;
        // The console's information dialog (it turns the window to its first tab).
        std::function<void(const std::string& caption, const std::string& text)> showInfo;
        SampleSender sender;
        std::filesystem::path procRoot = "/proc";
    };
    explicit DetectionModel(Context context) : m_ctx(std::move(context)) {}

    // Called on a job's thread when it ends (the window posts it on).
    std::function<void()> jobFinished;

    // "开始探测" / "停止".
    void toggleRun();
    // "上报" with the e-mail field's text.
    void submitTicked(const std::string& email);
    // "清空", "全选".
    void clearList() { m_rows.clear(); }
    void setAllTicked(bool checked);

    // Takes what the running job found and shows where it is.
    void poll();
    // On the window thread once a job is done; true when one was finished.
    bool finishJobs();
    void waitForJobs(); // tests

    bool running() const { return m_run && !m_stopRequested; } // caption "停止"
    bool submitting() const { return m_submission != nullptr; }
    TickedPaths& rows() { return m_rows; }
    const TickedPaths& rows() const { return m_rows; }
    std::string pathLabel = "......."; // "Label12"
    JobProgress submitProgress() const;

private:
    void endRun();
    void endSubmission();

    Context m_ctx;
    TickedPaths m_rows;
    std::shared_ptr<DetectionFindings> m_findings;
    std::unique_ptr<Job<DetectionOutcome>> m_run;
    bool m_stopRequested = false;
    std::unique_ptr<Job<SendOutcome>> m_submission;
};

inline constexpr std::string_view DetectionDoneLabel = "已经完成!";

} // namespace veskar::console
