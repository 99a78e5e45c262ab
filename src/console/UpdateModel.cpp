/*
 * Runs one update check at a time on a job whose closure reads m_ctx and writes m_log. On the
 * window thread it then takes the outcome and copies the log's new rows into the rows the list
 * shows.
 */
#include "console/UpdateModel.h"

namespace veskar::console {

void UpdateModel::startCheck(bool quiet) {
    if (m_job) return;
    m_quiet = quiet;
    UpdateSettings settings = updateSettingsOf(m_ctx.programFolder, m_ctx.http, quiet, true);
    m_job = std::make_unique<Job<UpdateOutcome>>(
        [this, settings = std::move(settings)](JobControl& job) {
            return RunUpdateCheck(settings, m_ctx.workerDialogs, m_ctx.clock, m_log, job);
        },
        jobFinished);
}

std::optional<UpdateOutcome> UpdateModel::finishJob() {
    auto outcome = takeFinished(m_job, [this](std::string what) {
        // Shown as a check that did not finish.
        UpdateOutcome failed;
        // A thrown check's message becomes a failure with no file name, so the outcome ends as
        // PackageFailed with the unfinished-update row.
        failed.failures.push_back(PackageFailure{"", FailureReason::None, std::move(what)});
        return unfinishedUpdate(std::move(failed), m_quiet);
    });
    if (!outcome) return std::nullopt;
    takeLogRows();
    return outcome;
}

void UpdateModel::waitForJob() {
    if (m_job) m_job->waitFor(std::chrono::hours(24));
}

void UpdateModel::takeLogRows() {
    // m_rows holds the log's first rows in order, so its size is the index of the first row not
    // yet taken.
    m_rows.append(m_log.rowsFrom(m_rows.size()));
}

void UpdateModel::addUpdateLogEntry(std::string text) {
    m_log.addUpdateLogEntry(std::move(text));
    takeLogRows();
}

} // namespace veskar::console
