/*
 * Builds the quarantine list and runs restore and delete. Rows come from decoding each line of
 * Quarantine.dat, followed by copies in the quarantine folder that no line names. Restore and
 * delete run as jobs over a copy of the ticked rows and hand back a QuarantineJobOutcome, which
 * finishJob applies on the window thread. Rows below m_recordCount stand one-to-one, in order, for
 * index lines, and delete relies on that to erase lines by row number. busy() blocks a reload or a
 * second job until finishJob has cleared the job.
 */
#include "scanner/QuarantineManagerModel.h"

#include "common/ListCipher.h"
#include "common/ListSeeds.h"
#include "common/SplitFields.h"
#include "common/TextFile.h"
#include "common/WindowsPath.h"
#include "platform/DriveFiles.h"
#include "scanner/QuarantineStore.h"

#include <unistd.h>

#include <cerrno>

namespace veskar::scanner {

using platform::DialogIcon;
namespace fs = std::filesystem;

namespace {

// Restores ticked rows in order until all are done or the job is cancelled; a failing row adds one
// line to failed and the loop moves on, so one bad file never stops the rest.
QuarantineJobOutcome restoreRows(const std::vector<QuarantineRow>& ticked,
                                 const platform::DriveMap& drives, JobControl& control) {
    QuarantineJobOutcome outcome;
    auto total = static_cast<std::int64_t>(ticked.size());
    for (std::int64_t i = 0; i < total && !control.cancelled(); ++i) {
        const QuarantineRow& row = ticked[static_cast<std::size_t>(i)];
        control.report(i, total, row.originalPath);
        // A copy without a record has no original path, so its messages name the quarantine path
        // instead.
        std::string shown = row.originalPath.empty() ? row.quarantinePath : row.originalPath;
        // Both ends are reached from their drive's root without following a link, and the
        // original is written only into the folder so found.
        platform::DriveFiles files(drives);
        platform::PlaceFailure why;
        auto target = files.placeOf(row.originalPath, &why);
        if (!target) {
            outcome.failed.push_back(platform::placeFailureText(why, shown));
            continue;
        }
        platform::UniqueFd source = files.openRegular(row.quarantinePath);
        if (!source.valid()) {
            outcome.failed.push_back(failureLine(shown, errorFromErrno(errno, row.quarantinePath)));
            continue;
        }
        // The recorded identity, when present, is passed as the expected size and digest;
        // unrecorded copies pass nullopt.
        if (auto r = expandInto(source.get(), target->folder.get(), target->name, row.original,
                                row.quarantinePath);
            !r)
            outcome.failed.push_back(failureLine(shown, r.error()));
        else
            ++outcome.restored;
    }
    return outcome;
}

QuarantineJobOutcome deleteRows(const fs::path& programFolder, std::size_t recordCount,
                                const std::vector<std::pair<std::size_t, std::string>>& ticked,
                                const platform::DriveMap& drives) {
    QuarantineJobOutcome outcome;
    outcome.kind = QuarantineJobOutcome::Kind::Delete;
    auto lines = readQuarantineIndex(programFolder);
    if (!lines) { // nothing is deleted when the index can't be read
        outcome.error = failureLine(std::string(QuarantineIndexName), lines.error());
        return outcome;
    }
    // Rows at or past recordCount are unrecorded copies with no index line, so only their files
    // are removed; the size check also skips rows past the end of the index as read now.
    for (const auto& [row, path] : ticked)
        if (row < recordCount && row < lines->size())
            lines->erase(lines->begin() + static_cast<std::ptrdiff_t>(row));
    // The index is written first: when that fails, every file and row stays as it was.
    if (auto r = writeQuarantineIndex(programFolder, *lines); !r) {
        outcome.error = failureLine(std::string(QuarantineIndexName), r.error());
        return outcome;
    }
    // Each ticked row is reported as deleted even when its file can't be removed, since its record
    // is already gone; a file that no longer exists counts as removed.
    for (const auto& [row, path] : ticked) {
        outcome.deletedRows.push_back(row);
        platform::PlaceFailure why;
        auto file = platform::DriveFiles(drives).placeOf(path, &why);
        if (!file)
            outcome.failed.push_back(platform::placeFailureText(why, path));
        else if (::unlinkat(file->folder.get(), file->name.c_str(), 0) != 0 && errno != ENOENT)
            outcome.failed.push_back(failureLine(path, errorFromErrno(errno, path)));
    }
    return outcome;
}

} // namespace

void QuarantineManagerModel::loadQuarantineList() {
    if (busy()) return;
    auto lines = readQuarantineIndex(m_programFolder);
    if (!lines) return; // the list keeps what it showed
    m_selectAll = false;
    std::vector<QuarantineRow> rows;
    std::vector<std::string> recorded;
    for (const auto& line : *lines) {
        // Each stored line is decoded with QuarantineSeed and split on ';' into original path,
        // date, threat caption, quarantine path and the optional size,digest field.
        auto pieces = SplitFields(DecodeLine(line, QuarantineSeed), ';');
        QuarantineRow& row = rows.emplace_back();
        // Filled in the order the columns are set; a short record keeps what it had.
        if (pieces.size() > 0) row.originalPath = pieces[0];
        if (pieces.size() > 2) row.threatName = pieces[2];
        if (pieces.size() > 2) row.date = pieces[1];
        if (pieces.size() < 4) break;
        row.quarantinePath = pieces[3];
        // recorded gathers every quarantine path a record names, so the folder scan below lists
        // only the other copies.
        recorded.push_back(pieces[3]);
        if (pieces.size() > 4) row.original = parseOriginalIdentity(pieces[4]);
    }
    // Taken before unrecorded copies are appended, so it counts exactly the rows that stand for
    // index lines.
    m_recordCount = rows.size();
    if (!m_quarantineFolder.empty()) {
        platform::UniqueFd folder = platform::DriveFiles(m_drives).openFolder(m_quarantineFolder);
        if (folder.valid())
            for (auto& path : unrecordedQuarantineFiles(m_quarantineFolder, folder.get(), recorded))
                rows.push_back(QuarantineRow{false, "", std::string(UnrecordedCopyCaption), "",
                                             std::move(path), std::nullopt});
    }
    m_rows.assign(std::move(rows));
}

void QuarantineManagerModel::setAllTicked(bool checked) {
    m_selectAll = checked;
    m_rows.setAllChecked(checked);
}

void QuarantineManagerModel::restoreTicked() {
    if (busy()) return;
    std::vector<QuarantineRow> ticked;
    for (const auto& row : m_rows)
        if (row.checked) ticked.push_back(row);
    // The job gets its own copies of the ticked rows and of the drive map, so the window can
    // change m_rows while it runs.
    m_job = std::make_unique<Job<QuarantineJobOutcome>>(
        [ticked = std::move(ticked), drives = m_drives](JobControl& control) {
            return restoreRows(ticked, drives, control);
        },
        jobFinished);
}

void QuarantineManagerModel::deleteTicked() {
    if (busy()) return;
    std::vector<std::pair<std::size_t, std::string>> ticked; // highest row first
    // Counting down from the last row gives the highest-first order that deleteRows and finishJob
    // both erase in.
    for (std::size_t i = m_rows.size(); i-- > 0;)
        if (m_rows[i].checked) ticked.emplace_back(i, m_rows[i].quarantinePath);
    m_job = std::make_unique<Job<QuarantineJobOutcome>>(
        [folder = m_programFolder, count = m_recordCount, ticked = std::move(ticked),
         drives = m_drives](JobControl&) { return deleteRows(folder, count, ticked, drives); },
        jobFinished);
}

bool QuarantineManagerModel::finishJob() {
    // Failure text from the job becomes an outcome carrying only that error, so it is shown like
    // an index error.
    auto finished = takeFinished(m_job, [](std::string what) {
        QuarantineJobOutcome failed;
        failed.error = std::move(what);
        return failed;
    });
    if (!finished) return false;
    QuarantineJobOutcome& outcome = *finished;
    if (outcome.error) m_dialogs.showMessage("错误", *outcome.error, DialogIcon::Error);
    // Erasing highest first keeps the remaining row numbers valid; only rows below m_recordCount
    // had an index line, so only they lower the count.
    for (std::size_t row : outcome.deletedRows) {
        if (row < m_recordCount) --m_recordCount;
        m_rows.erase(row);
    }
    if (outcome.restored > 0)
        m_dialogs.showMessage("提示",
                              "已经还原了 " + std::to_string(outcome.restored) + " 个文件。",
                              DialogIcon::Information);
    if (!outcome.failed.empty()) {
        const char* what = outcome.kind == QuarantineJobOutcome::Kind::Restore
                               ? "以下文件无法还原："
                               : "以下隔离文件无法删除：";
        m_dialogs.showMessage("提示", messageWithPaths(what, outcome.failed), DialogIcon::Warning);
    }
    return true;
}

void QuarantineManagerModel::waitForJob() {
    if (!m_job) return;
    // If the job is still running after the wait, finishJob returns false and the job stays in
    // place.
    m_job->waitFor(std::chrono::hours(24));
    finishJob();
}

} // namespace veskar::scanner
