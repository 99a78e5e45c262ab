/*
 * Drives the snapshot tab. A creation walks the folder of code "P" and writes each file's entry to
 * the snapshot file. A check reads that file into a case-folded set and lists files whose entries
 * the set lacks. Both run on the one Job in m_job, and m_kind says which; finishJob takes the
 * result on the window thread and hands it to endCheck or endCreation. Ticked rows of a check can
 * then be appended to the snapshot or written to the suspicious list for the submit program.
 */
#include "console/SnapshotModel.h"

#include "common/HandOffFiles.h"
#include "common/ProfileFile.h"
#include "common/ProgramNames.h"
#include "common/ShortDate.h"
#include "common/TextFile.h"
#include "console/UserMessages.h"
#include "platform/AtomicFile.h"
#include "platform/Launcher.h"
#include "platform/ProgramFolder.h"

#include <cerrno>

namespace veskar::console {

namespace fs = std::filesystem;
using platform::DialogIcon;

fs::path SnapshotModel::snapshotFile() const {
    return platform::programFile(m_ctx.programFolder, SnapshotFileName);
}

std::string SnapshotModel::failure(const fs::path& file, const Error& error,
                                   FileAction action) const {
    return fileFailureMessage(m_ctx.programFolder, file, error, action, &m_ctx.drives);
}

// An error from create_directories is ignored; a folder that could not be made shows up as the
// atomic write's failure.
Result<void> SnapshotModel::writeSnapshot(const std::string& bytes) const {
    std::error_code ec;
    fs::create_directories(snapshotFile().parent_path(), ec);
    // Temporaries of a write killed in an earlier run go first.
    platform::removeStaleTemporaries(snapshotFile().parent_path(), [](std::string_view name) {
        // This file name must match the last part of SnapshotFileName, or stale temporaries of the
        // snapshot would stay.
        return platform::isTemporaryOf(name, "LibExt38.db");
    });
    return writeFileAtomic(snapshotFile(), bytes);
}

// Empty when no walk is running.
std::string SnapshotModel::progressPath() const {
    return m_job ? m_job->progress().current : std::string();
}

void SnapshotModel::toggleCheck() {
    if (checkRunning()) {
        m_job->cancel(); // ends at the walk's next entry; finishJob shows the result
        return;
    }
    if (m_job) return; // a creation runs
    std::error_code ec;
    // Uses the error-code overload, so a folder that can't be examined counts as no snapshot and
    // leads to the offer to create one.
    if (!fs::exists(snapshotFile(), ec)) {
        if (m_ctx.dialogs.askYesNo("提示", "原来还没创建过快照，是否现在就创建?",
                                   DialogIcon::Information))
            startCreation();
        return;
    }
    auto lines = readRawLines(snapshotFile());
    if (!lines) {
        m_ctx.dialogs.showMessage("错误", failure(snapshotFile(), lines.error(), FileAction::Read),
                                  DialogIcon::Error);
        return;
    }
    // Shared so that the job's lambda keeps the set alive for its whole run.
    auto entries = std::make_shared<SnapshotEntries>();
    // Entries are upper-cased here, and the walk folds each entry it computes the same way, so
    // case differences never count as a change.
    for (const auto& line : *lines)
        entries->insert(foldedEntry(line));
    // Emptied before the walk, so endCheck's count covers this check only.
    m_rows.clear();
    const char* code = scope == SnapshotScope::Windows  ? "W"
                       : scope == SnapshotScope::System ? "S"
                                                        : "P";
    std::string root = ResolveFolderCode(m_ctx.folders, code);
    m_kind = Kind::Check;
    m_job = std::make_unique<Job<SnapshotWalkResult>>(
        [root, drives = m_ctx.drives, entries, mz = m_executablesOnly](JobControl& job) {
            return checkSnapshotFolder(root, drives, *entries, mz, job);
        },
        jobFinished);
}

void SnapshotModel::createSnapshot() {
    if (m_job) return;
    std::error_code ec;
    // Asks only when the file exists; an unanswerable exists check counts as no file.
    if (fs::exists(snapshotFile(), ec) &&
        !m_ctx.dialogs.askYesNo("提示", "原来已经创建过快照，是否重新创建?",
                                DialogIcon::Information))
        return;
    startCreation();
}

void SnapshotModel::startCreation() {
    // Creation always walks "P", whatever the scope, while a check follows the scope; a check
    // under "W" compares against entries collected from "P".
    std::string root = ResolveFolderCode(m_ctx.folders, "P");
    createPathLabel = "..";
    m_kind = Kind::Create;
    m_job = std::make_unique<Job<SnapshotWalkResult>>(
        [root, drives = m_ctx.drives](JobControl& job) {
            return collectSnapshotFolder(root, drives, job);
        },
        jobFinished);
}

bool SnapshotModel::finishJob() {
    // The converter turns the message of a job that threw into a result carrying that error.
    auto finished = takeFinished(m_job, [](std::string what) {
        SnapshotWalkResult failed;
        failed.error = std::move(what);
        return failed;
    });
    if (!finished) return false;
    SnapshotWalkResult& result = *finished;
    Kind kind = m_kind;
    // Cleared before any dialog, so checkRunning and creating report false while a message is
    // shown.
    m_kind = Kind::None;
    // An error skips endCheck and endCreation, so a failed creation writes no snapshot and records
    // no date.
    if (result.error) {
        m_ctx.dialogs.showMessage("错误", *result.error, DialogIcon::Error);
        return true;
    }
    if (kind == Kind::Check)
        endCheck(std::move(result));
    else
        endCreation(std::move(result));
    return true;
}

void SnapshotModel::waitForJob() {
    if (!m_job) return;
    // When the job is still running after the wait, finishJob returns false and the job stays.
    m_job->waitFor(std::chrono::hours(24));
    finishJob();
}

void SnapshotModel::endCheck(SnapshotWalkResult result) {
    std::vector<TickedPath> listed;
    for (auto& path : result.listed)
        listed.push_back(TickedPath{std::move(path), true, {}});
    m_rows.append(std::move(listed));
    checkPathLabel =
        "已经完成检测,发现 " + std::to_string(m_rows.size()) + " 个文件被修改或者新生成的.";
}

void SnapshotModel::endCreation(SnapshotWalkResult result) {
    std::string bytes;
    // Each entry ends in CRLF; an empty walk writes an empty snapshot.
    for (const auto& entry : result.entries)
        bytes += entry + "\r\n";
    if (auto r = writeSnapshot(bytes); !r) {
        m_ctx.dialogs.showMessage("错误", failure(snapshotFile(), r.error()), DialogIcon::Error);
        return;
    }
    std::string today = formatShortDate(m_ctx.clock.today());
    dateLabel = today;
    auto updateInfo = m_ctx.programFolder / HandOff::UpdateInfo;
    // A failed date write is reported, but the closing steps still run, since the snapshot itself
    // was saved.
    if (auto r = writeProfileString(updateInfo, UpIni::Section, UpIni::SnapshotDate, today); !r)
        m_ctx.dialogs.showMessage("错误", failure(updateInfo, r.error()), DialogIcon::Error);
    // The window hides the progress group and shows the new date before the message.
    if (stateChanged) stateChanged();
    m_ctx.dialogs.showMessage("提示", "已经完成!", DialogIcon::Information);
}

void SnapshotModel::appendTicked() {
    std::vector<std::string> lines;
    std::error_code ec;
    if (fs::exists(snapshotFile(), ec)) {
        auto existing = readRawLines(snapshotFile());
        if (!existing) {
            m_ctx.dialogs.showMessage("错误",
                                      failure(snapshotFile(), existing.error(), FileAction::Read),
                                      DialogIcon::Error);
            return;
        }
        // Existing lines are kept as stored, not case-folded; the check folds them when it reads
        // the file.
        lines = std::move(*existing);
    }
    for (const auto& row : m_rows)
        if (row.checked)
            if (auto native = m_ctx.drives.toNative(row.path))
                lines.push_back(SnapshotEntryOf(*native));
    // Nothing ticked and no existing file: nothing is written and no message is shown.
    if (lines.empty()) return;
    std::string bytes;
    for (const auto& line : lines)
        bytes += line + "\r\n";
    if (auto r = writeSnapshot(bytes); !r) {
        m_ctx.dialogs.showMessage("错误", failure(snapshotFile(), r.error()), DialogIcon::Error);
        return;
    }
    m_ctx.dialogs.showMessage("提示", "已经追加到原来快照。", DialogIcon::Information);
}

void SnapshotModel::reportTicked() {
    // Rows that exist but are all unticked still write an empty list and start the uploader.
    if (m_rows.empty()) return;
    std::vector<std::string> ticked;
    for (const auto& row : m_rows)
        if (row.checked) ticked.push_back(row.path);
    // The uploader would send an earlier list: without the new one nothing starts.
    auto list = m_ctx.programFolder / HandOff::SuspiciousList;
    if (auto r = writeAnsiLines(list, ticked); !r) {
        m_ctx.dialogs.showMessage("错误", failure(list, r.error()) + "\r\n没有上报。",
                                  DialogIcon::Error);
        return;
    }
    m_ctx.launcher.startProgram(platform::programExecutable(m_ctx.programFolder, Program::Submit),
                                {"ok"});
}

void SnapshotModel::setAllTicked(bool checked) {
    m_rows.setAllChecked(checked);
}

std::optional<fs::path> SnapshotModel::nativeOf(std::optional<std::size_t> row) const {
    // Returns nothing for no selection, an index past the end or a row with an empty path.
    if (!row || *row >= m_rows.size() || m_rows[*row].path.empty()) return std::nullopt;
    return m_ctx.drives.toNative(m_rows[*row].path);
}

void SnapshotModel::locate(std::optional<std::size_t> row) {
    if (auto native = nativeOf(row)) m_ctx.launcher.revealFile(*native);
}

void SnapshotModel::showProperties(std::optional<std::size_t> row) {
    if (auto native = nativeOf(row)) m_ctx.launcher.showProperties(*native);
}

} // namespace veskar::console
