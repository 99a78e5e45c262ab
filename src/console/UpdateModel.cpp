#include "console/UpdateModel.h"

#include "common/ProductSettings.h"

namespace veskar::console {

UpdateModel::~UpdateModel() {
    m_job.reset(); // cancels the transfer and joins the job
}

void UpdateModel::startCheck(bool quiet) {
    if (m_job) return;
    ProductSettings product = ProductSettings::load(m_ctx.programFolder);
    UpdateSettings settings{m_ctx.programFolder,
                            product.value(ProductKeys::UpdateBase),
                            product.value(ProductKeys::UpdatePublicKey),
                            product.value(ProductKeys::SevenZipLibrary),
                            m_ctx.http,
                            quiet,
                            true};
    if (!settings.base.empty() && settings.base.back() != '/') settings.base += '/';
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
