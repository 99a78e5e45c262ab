#include "console/UpdateModel.h"

namespace veskar::console {

void UpdateModel::startCheck(bool quiet) {
    if (m_job) return;
    UpdateSettings settings = updateSettingsOf(m_ctx.programFolder, m_ctx.http, quiet, true);
    m_job = std::make_unique<Job<UpdateOutcome>>(
        [this, settings = std::move(settings)](JobControl& job) {
            return RunUpdateCheck(settings, m_ctx.workerDialogs, m_ctx.clock, m_log, job);
        },
        jobFinished);
}

std::optional<UpdateOutcome> UpdateModel::finishJob() {
    if (!m_job || !m_job->finished()) return std::nullopt;
    UpdateOutcome outcome = m_job->take();
    m_job.reset();
    return outcome;
}

void UpdateModel::waitForJob() {
    if (m_job) m_job->waitFor(std::chrono::hours(24));
}

} // namespace veskar::console
