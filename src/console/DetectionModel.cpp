/*
 * Runs the detection tab's two background jobs and the rows they fill. toggleRun starts a Job that
 * writes into a DetectionFindings object shared with the model. poll moves those findings into
 * m_rows and updates the path label. finishJobs, on the window thread, ends whichever job is done
 * through endRun or endSubmission. A submission turns the ticked rows into native paths and sends
 * them through the context's sender.
 */
#include "console/DetectionModel.h"

#include "common/ProductSettings.h"
#include "console/WineModules.h"

namespace veskar::console {

using platform::DialogIcon;

namespace {

constexpr const char* NoticeCaption = "温馨提示";

} // namespace

void DetectionModel::toggleRun() {
    // A second click while a stop is pending does nothing; the job is only cancelled once.
    if (m_run) {
        if (!m_stopRequested) {
            m_stopRequested = true;
            m_run->cancel(); // ends at the next process or entry; its findings stay
            pathLabel = DetectionDoneLabel;
        }
        return;
    }
    // The settings are built anew for every run, so a change to the product's wine module folders
    // counts from the next start.
    DetectionSettings settings{
        m_ctx.programFolder, m_ctx.folders, m_ctx.drives, m_ctx.procRoot,
        wineModuleFolders(
            ProductSettings::load(m_ctx.programFolder).value(ProductKeys::WineModules))};
    // Each run gets new findings. The job's lambda holds its own shared_ptr, so the object
    // outlives m_findings being reset.
    m_findings = std::make_shared<DetectionFindings>();
    m_stopRequested = false;
    m_run = std::make_unique<Job<DetectionOutcome>>(
        [settings = std::move(settings), findings = m_findings](JobControl& job) {
            return runDetection(settings, *findings, job);
        },
        jobFinished);
}

void DetectionModel::poll() {
    if (m_findings) {
        std::vector<TickedPath> found;
        for (auto& path : m_findings->take())
            found.push_back(TickedPath{std::move(path), true, {}}); // always added ticked
        m_rows.append(std::move(found));
    }
    // Once a stop is requested the label stays at the done text rather than following the job.
    if (m_run && !m_stopRequested) {
        std::string current = m_run->progress().current;
        if (!current.empty()) pathLabel = current;
    }
}

bool DetectionModel::finishJobs() {
    bool finished = false;
    if (m_run && m_run->finished()) {
        endRun();
        finished = true;
    }
    if (m_submission && m_submission->finished()) {
        endSubmission();
        finished = true;
    }
    return finished;
}

void DetectionModel::waitForJobs() {
    // Waits up to 24 hours per job, then finishes whatever is done.
    if (m_run) m_run->waitFor(std::chrono::hours(24));
    if (m_submission) m_submission->waitFor(std::chrono::hours(24));
    finishJobs();
}

void DetectionModel::endRun() {
    // A job that failed with an exception becomes an outcome carrying its message as the load
    // error.
    DetectionOutcome outcome =
        takeOrFailure(*m_run, [](std::string what) { return DetectionOutcome{std::move(what)}; });
    m_run.reset();
    // poll runs once more before m_findings is dropped, so items the job added after the last
    // timer tick still reach the rows.
    poll();
    m_findings.reset();
    m_stopRequested = false;
    pathLabel = DetectionDoneLabel;
    if (outcome.loadError) m_ctx.dialogs.showMessage("错误", *outcome.loadError, DialogIcon::Error);
}

void DetectionModel::setAllTicked(bool checked) {
    m_rows.setAllChecked(checked);
}

void DetectionModel::submitTicked(const std::string& email) {
    // Only one submission runs at a time; a click while one is going is ignored.
    if (m_submission) return;
    std::vector<std::string> ticked;
    for (const auto& row : m_rows)
        if (row.checked) ticked.push_back(row.path);
    if (ticked.empty()) {
        m_ctx.dialogs.showMessage(NoticeCaption, "出错啦，请至少选择一个文件上报。",
                                  DialogIcon::Warning);
        return;
    }
    std::vector<std::filesystem::path> files;
    std::string unmapped;
    // If any ticked path has no native mapping, nothing is sent, and the user is told every
    // unmapped path, one per line.
    for (const auto& path : ticked) {
        if (auto native = m_ctx.drives.toNative(path))
            files.push_back(*native);
        else
            unmapped += (unmapped.empty() ? "" : "\n") + path;
    }
    if (!unmapped.empty()) {
        tellSendOutcome(SendOutcome{SendOutcome::Unreadable, unmapped}, m_ctx.dialogs, {}, {});
        return;
    }
    m_submission = startSending(m_ctx.sender, std::move(files), email, jobFinished);
}

JobProgress DetectionModel::submitProgress() const {
    return m_submission ? m_submission->progress() : JobProgress{};
}

void DetectionModel::endSubmission() {
    SendOutcome sent = takeSendOutcome(*m_submission);
    m_submission.reset();
    // The rows are cleared only when tellSendOutcome reports success; after a failure they stay
    // for another try.
    if (tellSendOutcome(sent, m_ctx.dialogs, m_ctx.showInfo,
                        "出错啦，无法连接到服务器，请检查是否有防火墙拦截了..."))
        m_rows.clear();
}

} // namespace veskar::console
