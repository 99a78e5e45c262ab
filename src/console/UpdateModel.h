#pragma once

#include "common/Job.h"
#include "common/ObservedRows.h"
#include "console/UpdateCheck.h"

#include <memory>
#include <optional>
#include <vector>

namespace veskar::console {

// The "智能升级" tab's check without its widgets: one check at a time on a job off the window
// thread; the window polls progress() for the bar and takeLogRows() for the list, and calls
// the console's finishUpdate when the job says it is done.
class UpdateModel {
public:
    struct Context {
        std::filesystem::path programFolder;
        // Safe to call from the job's thread (the window marshals each call to itself).
        platform::Dialogs& workerDialogs;
        const platform::Clock& clock;
        HttpSettings http;
    };
    explicit UpdateModel(Context context) : m_ctx(std::move(context)), m_log(m_ctx.clock) {}

    // Called on the job's thread when a check ends (the window posts it on).
    std::function<void()> jobFinished;

    // "升级检测" is enabled: no check runs.
    bool checkEnabled() const { return !m_job; }
    // Starts a check; `quiet` shows no dialogs.
    void startCheck(bool quiet);
    // The outcome once the job is done, on the window thread; nothing while it runs. A check
    // that threw ends as an unfinished update.
    std::optional<UpdateOutcome> finishJob();
    void waitForJob(); // tests
    JobProgress progress() const { return m_job ? m_job->progress() : JobProgress{}; }
    // The update list "ListView_Up": the log's rows as far as the window thread has taken them.
    const ObservedRows<UpdateRow>& rows() const { return m_rows; }
    ObservedRows<UpdateRow>& rows() { return m_rows; }
    // Adds the rows the running check has written to the log since the last call.
    void takeLogRows();
    void addUpdateLogEntry(std::string text);

private:
    Context m_ctx;
    UpdateLog m_log; // written by the check's thread
    ObservedRows<UpdateRow> m_rows;
    bool m_quiet = false;
    // Last: the job uses the members above, and goes (cancelled and joined) before them.
    std::unique_ptr<Job<UpdateOutcome>> m_job;
};

} // namespace veskar::console
