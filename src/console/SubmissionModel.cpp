/*
 * Keeps the sample list's rows, the state of the delete button and at most one submission job.
 * addFiles and deleteSelected edit the rows. submitTicked starts a job with the ticked rows'
 * native paths. finishJob, called on the window thread once the job has ended, takes the outcome,
 * reports it and empties the list when the report says so.
 */
#include "console/SubmissionModel.h"

#include <algorithm>

namespace veskar::console {

using platform::DialogIcon;

namespace {

constexpr const char* NoticeCaption = "温馨提示";

} // namespace

std::string samplePathText(const std::string& native, const platform::DriveMap& drives) {
    if (auto windows = drives.toWindows(native)) return *windows;
    return native + "（不在任何驱动器上）";
}

void SubmissionModel::addFiles(const std::vector<std::string>& chosen) {
    std::vector<TickedPath> added;
    for (const auto& path : chosen)
        added.push_back(TickedPath{samplePathText(path, m_ctx.drives), true, path});
    m_rows.append(std::move(added));
    m_rows.setAllChecked(true);
}

void SubmissionModel::deleteSelected(std::optional<std::size_t> row) {
    if (row && *row < m_rows.size()) m_rows.erase(*row);
    m_deleteEnabled = false;
}

void SubmissionModel::submitTicked(const std::string& email) {
    if (m_job) return; // one submission at a time
    std::vector<std::filesystem::path> files;
    for (const auto& row : m_rows)
        if (row.checked) files.emplace_back(row.native);
    if (files.empty()) {
        m_ctx.dialogs.showMessage(NoticeCaption, "请至少选择一个文件上报，谢谢",
                                  DialogIcon::Warning);
        return;
    }
    // The job starts only when at least one row is ticked; jobFinished is called on the job's
    // thread when it ends.
    m_job = startSending(m_ctx.sender, std::move(files), email, jobFinished);
}

bool SubmissionModel::finishJob() {
    if (!m_job || !m_job->finished()) return false;
    SendOutcome sent = takeSendOutcome(*m_job);
    m_job.reset();
    // The detail holds native paths separated by '\n', and each is rewritten to the list's form.
    // With "a\nb" the loop takes "a" from 0, then "b"; start then passes the size and the loop
    // stops. The <= makes sure the segment after the last newline is taken.
    if (sent.kind == SendOutcome::Unreadable) { // named as the list shows them
        std::string names;
        std::size_t start = 0;
        while (start <= sent.detail.size()) {
            std::size_t end = std::min(sent.detail.find('\n', start), sent.detail.size());
            std::string native = sent.detail.substr(start, end - start);
            names += (names.empty() ? "" : "\n") + samplePathText(native, m_ctx.drives);
            start = end + 1;
        }
        sent.detail = names;
    }
    // The rows are emptied only when tellSendOutcome answers true; otherwise they stay in the
    // list.
    if (tellSendOutcome(sent, m_ctx.dialogs, m_ctx.showInfo,
                        "出错啦，无法连接到服务器，请检查是否有防火墙拦截了...."))
        m_rows.clear();
    return true;
}

void SubmissionModel::waitForJob() {
    // Waits at most 24 hours, then takes the outcome only if the job has finished by then.
    if (m_job) m_job->waitFor(std::chrono::hours(24));
    finishJob();
}

} // namespace veskar::console
