#pragma once

#include "common/Job.h"
#include "platform/DriveFiles.h"
#include "scanner/RemovalReport.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace veskar::scanner {

class ScannerWindowModel;

// The two ways of removing the ticked detections: "清除木马病毒" and "隔离并清除" (a checked
// compressed copy in the quarantine first).
enum class RemovalKind { Remove, QuarantineAndRemove };

// What became of one ticked file.
enum class RowOutcome {
    NotReached, // the removal ended before this file (stopped, or the index can't be written)
    Removed,    // the file is gone and logged: its row goes
    Gone,       // nothing was there to remove: its row goes, nothing is logged
    Failed      // the file stays: its row stays, marked as failed, and the file is named
};

// One ticked row as the removal saw it when it began. Its row is found again by its path at
// the end, so rows published meanwhile (a scan still running) change nothing.
struct RemovalTarget {
    std::string path;
    std::string caption;
    std::optional<platform::FileStamp> stamp;
};

struct RemovalPlan {
    RemovalKind kind = RemovalKind::Remove;
    std::string date; // of the history lines and quarantine records
    std::vector<RemovalTarget> targets;
};

struct RemovalResult {
    std::vector<RowOutcome> outcomes; // one per target
    std::size_t removed = 0;
    RemovalReport report;
    std::optional<std::string> failure; // the work ended with an error
};

// Called on the removal's thread before each file.
using RemovalStepHook = std::function<void(const RemovalTarget&)>;

// The ticked rows, taken on the window thread.
RemovalPlan planRemoval(ScannerWindowModel& model, RemovalKind kind);
// The work, file by file until done or stopped. It touches the files, the driver, his.log
// and Quarantine.dat, never the rows or the dialogs, so it may run off the window thread.
RemovalResult removeTargets(ScannerWindowModel& model, const RemovalPlan& plan, JobControl& control,
                            const RemovalStepHook& beforeEach = {});
// The ending both buttons share, on the window thread: row statuses, the rows of removed
// files go, labels, then the messages.
void endRemoval(ScannerWindowModel& model, const RemovalPlan& plan, const RemovalResult& result);
// All three on the calling thread (the command line, the guard).
void removeTickedNow(ScannerWindowModel& model, RemovalKind kind);

// The removal of the window: one at a time, as a job off the window thread.
class RemovalJob {
public:
    explicit RemovalJob(ScannerWindowModel& model) : m_model(model) {}
    RemovalJob(const RemovalJob&) = delete;
    RemovalJob& operator=(const RemovalJob&) = delete;

    // Called on the job's thread when the work is done (the window posts it on).
    std::function<void()> finished;
    // Called on the job's thread before each file; tests hold or fail the removal there.
    RemovalStepHook beforeEachFile;

    // Starts removing the ticked rows; false, and nothing starts, while a removal runs.
    bool start(RemovalKind kind);
    bool running() const { return m_job != nullptr; }
    // Asks the running removal to stop once the file it works on is done.
    void stop();
    // On the window thread once the work is done: the ending (an error the work threw is
    // shown as the removal's failure). False while the work still runs, or none ran.
    bool finish();

private:
    ScannerWindowModel& m_model;
    RemovalPlan m_plan;
    std::unique_ptr<Job<RemovalResult>> m_job; // last: ended before the plan it reads
};

} // namespace veskar::scanner
