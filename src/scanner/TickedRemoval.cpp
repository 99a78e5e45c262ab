/*
 * Removes the ticked detections in three steps. planRemoval copies each ticked row's path, caption
 * and stamp, together with one date, on the window thread. removeTargets then works through that
 * copy, removing each file directly or quarantining it first, and logs each removal to the history
 * as it happens. endRemoval matches the outcomes back to rows by path, drops the rows whose files
 * went, then shows the messages. RemovalJob runs the middle step as a job, and its finish must run
 * on the window thread once the job is done.
 */
#include "scanner/TickedRemoval.h"

#include "common/ShortDate.h"
#include "common/WindowsPath.h"
#include "scanner/QuarantineActions.h"
#include "scanner/ScanHistory.h"
#include "scanner/ScannerWindowModel.h"

#include <algorithm>

namespace veskar::scanner {

using platform::DialogIcon;

namespace {

// "清除木马病毒" for one file: through the driver, and only the file the scan examined. A
// row without a path has nothing to remove.
RowOutcome removeOneFile(ScannerWindowModel& model, const RemovalTarget& target,
                         RemovalReport& report) {
    // Gone is not counted in removed and writes no history line, but the row is still dropped at
    // the end.
    if (target.path.empty()) return RowOutcome::Gone;
    RemovalOutcome outcome = model.driver().removeFile(target.path, target.stamp);
    if (outcome == RemovalOutcome::Removed) return RowOutcome::Removed;
    // Still there, no longer the file the scan examined, or reached only through a link.
    report.notRemoved.push_back(removalFailureLine(target.path, outcome));
    return RowOutcome::Failed;
}

// Logged as it happens, so a crash never loses the record of a file that is gone.
void logRemoval(ScannerWindowModel& model, const RemovalTarget& target, const std::string& date,
                RemovalReport& report) {
    if (auto r =
            AppendHistory(model.programFolder(), {historyLine(target.caption, target.path, date)});
        !r)
        report.notLogged.push_back(failureLine(target.path, r.error()));
}

} // namespace

RemovalPlan planRemoval(ScannerWindowModel& model, RemovalKind kind) {
    RemovalPlan plan;
    plan.kind = kind;
    // The date is taken once, so every history line and quarantine record of one run carries the
    // same date even if the run crosses midnight.
    plan.date = formatShortDate(model.services().clock.today());
    for (const DetectionRow& row : model.rows().detections())
        if (row.checked) plan.targets.push_back(RemovalTarget{row.path, row.caption, row.stamp});
    return plan;
}

RemovalResult removeTargets(ScannerWindowModel& model, const RemovalPlan& plan, JobControl& control,
                            const RemovalStepHook& beforeEach) {
    RemovalResult result;
    const auto total = static_cast<std::int64_t>(plan.targets.size());
    // Prefilled so that after a break every target not yet reached stays NotReached, which
    // applyOutcomes skips and so leaves those rows untouched.
    result.outcomes.assign(plan.targets.size(), RowOutcome::NotReached);
    if (plan.kind == RemovalKind::QuarantineAndRemove)
        prepareQuarantineIndex(model.programFolder());
    for (std::size_t i = 0; i < plan.targets.size(); ++i) {
        // Nothing more goes once the index can't be written: no copy could be recorded.
        if (control.cancelled() || result.report.indexError) break;
        const RemovalTarget& target = plan.targets[i];
        // Progress is reported before each file, for example 0 of 3 for the first. The closing
        // report(total, total) below also runs after a cancel or an index error.
        control.report(static_cast<std::int64_t>(i), total, target.path);
        if (beforeEach) beforeEach(target);
        RowOutcome outcome = plan.kind == RemovalKind::Remove
                                 ? removeOneFile(model, target, result.report)
                                 : quarantineAndRemoveFile(model, target, plan.date, result.report);
        result.outcomes[i] = outcome;
        // Only Removed files are counted and logged; Gone and Failed are neither.
        if (outcome != RowOutcome::Removed) continue;
        ++result.removed;
        logRemoval(model, target, plan.date, result.report);
    }
    control.report(total, total);
    return result;
}

namespace {

// Marks every row of the target's file with what happened to it; those that go are added to
// `leaving`.
void markRows(ObservedRows<DetectionRow>& rows, const std::string& path, RowOutcome outcome,
              std::vector<std::size_t>& leaving) {
    // Gone also counts as going, because the file is already absent, so its rows are dropped too.
    bool goes = outcome == RowOutcome::Removed || outcome == RowOutcome::Gone;
    RowStatus status = goes ? RowStatus::Removed : RowStatus::RemovalFailed;
    // Every row with the target's path is updated, so several detection rows for one file all get
    // the same status.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].path != path) continue;
        rows.update(i, [&](DetectionRow& row) { row.status = status; });
        if (goes) leaving.push_back(i);
    }
}

void applyOutcomes(ScannerWindowModel& model, const RemovalPlan& plan,
                   const RemovalResult& result) {
    auto& rows = model.rows();
    std::vector<std::size_t> leaving;
    // Bounded by both sizes so a result with fewer outcomes than targets, such as a failure result
    // with none, marks only what it has.
    for (std::size_t i = 0; i < plan.targets.size() && i < result.outcomes.size(); ++i)
        if (result.outcomes[i] != RowOutcome::NotReached)
            markRows(rows.detections(), plan.targets[i].path, result.outcomes[i], leaving);
    // Two targets with the same path push the same indices twice. For example {5, 2, 5} becomes
    // {2, 5}, and rows are then erased from the highest index down (5, then 2) so the lower
    // indices stay valid.
    std::sort(leaving.begin(), leaving.end());
    leaving.erase(std::unique(leaving.begin(), leaving.end()), leaving.end());
    for (auto it = leaving.rbegin(); it != leaving.rend(); ++it)
        rows.removeDetection(*it);
    model.updateRowLabels();
}

} // namespace

void endRemoval(ScannerWindowModel& model, const RemovalPlan& plan, const RemovalResult& result) {
    applyOutcomes(model, plan, result);
    platform::Dialogs& dialogs = model.services().dialogs;
    if (result.failure) dialogs.showMessage("错误", *result.failure, DialogIcon::Error);
    // The total is shown only when more than one file went and the index never failed.
    if (!result.report.indexError && result.removed > 1)
        dialogs.showMessage("信息", "清除木马病毒总数 : " + std::to_string(result.removed) + " 个",
                            DialogIcon::Information);
    result.report.tell(dialogs);
}

void removeTickedNow(ScannerWindowModel& model, RemovalKind kind) {
    RemovalPlan plan = planRemoval(model, kind);
    JobControl control;
    // Plan, work and ending run in sequence on the caller's thread, with a fresh JobControl.
    endRemoval(model, plan, removeTargets(model, plan, control));
}

bool RemovalJob::start(RemovalKind kind) {
    // Refusing while a job exists keeps m_plan from being replaced under the work that reads it.
    if (m_job) return false;
    m_plan = planRemoval(m_model, kind);
    // The hook is copied when start runs, so changing beforeEachFile later does not affect a
    // removal already under way.
    m_job = std::make_unique<Job<RemovalResult>>(
        [this, hook = beforeEachFile](JobControl& control) {
            return removeTargets(m_model, m_plan, control, hook);
        },
        finished);
    return true;
}

void RemovalJob::stop() {
    if (m_job) m_job->cancel();
}

bool RemovalJob::finish() {
    // An error message from the work becomes a result with no outcomes and no removals, so the
    // ending marks no rows and shows only that failure.
    auto result = takeFinished(m_job, [](std::string what) {
        RemovalResult failed;
        failed.failure = std::move(what);
        return failed;
    });
    // Nothing was ready to take, so no ending runs.
    if (!result) return false;
    endRemoval(m_model, m_plan, *result);
    return true;
}

} // namespace veskar::scanner
