#pragma once

#include "common/Job.h"
#include "common/ObservedRows.h"
#include "platform/Dialogs.h"
#include "platform/DriveMap.h"
#include "scanner/QuarantineCodec.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace veskar::scanner {

// The threat column of a copy that no record names.
inline constexpr std::string_view UnrecordedCopyCaption = "未登记的隔离文件";

struct QuarantineRow {
    bool checked = false;
    std::string originalPath;   // column "原路径"; empty for a copy without a record
    std::string threatName;     // column "木马名称"
    std::string date;           // column "隔离时间"
    std::string quarantinePath; // not shown
    std::optional<OriginalIdentity> original; // recorded size and digest, when there are
};

// What a restore or delete job did, handed back to the window thread.
struct QuarantineJobOutcome {
    enum class Kind { Restore, Delete } kind = Kind::Restore;
    int restored = 0;
    std::vector<std::string> failed;      // lines naming each file and the cause
    std::vector<std::size_t> deletedRows; // rows whose records are gone, highest first
    std::optional<std::string> error;     // the index could not be read or written
};

// The quarantine manager "Veskar反木马 - 隔离区" without its widgets: the rows of the index,
// restore and delete. Restore and delete run as jobs off the window thread over a copy of
// the ticked rows; while one runs the model is busy and starts no other.
class QuarantineManagerModel {
public:
    QuarantineManagerModel(std::filesystem::path programFolder, const platform::DriveMap& drives,
                           platform::Dialogs& dialogs, std::string quarantineFolder = {})
        : m_programFolder(std::move(programFolder)), m_drives(drives), m_dialogs(dialogs),
          m_quarantineFolder(std::move(quarantineFolder)) {}

    // Called on the job's thread when a job's work is done (the window posts it on).
    std::function<void()> jobFinished;

    // Rebuilds the rows from Quarantine.dat (at every activation), all unticked. A record
    // with fewer than four fields ends the list there. Copies of the quarantine folder that
    // no record names follow, as "未登记的隔离文件", so the user can delete them.
    void loadQuarantineList();
    void setAllTicked(bool checked);
    // "恢复文件": expands every ticked quarantine file back to where it was found.
    void restoreTicked();
    // "删除隔离区文件": removes the ticked records and their quarantine files, no question.
    void deleteTicked();

    bool busy() const { return m_job != nullptr; }
    JobProgress progress() const { return m_job ? m_job->progress() : JobProgress{}; }
    // On the window thread once the job is done: its messages and row changes. False while
    // the job still runs (or none ran).
    bool finishJob();
    // Waits for the running job and finishes it (tests and closing the window).
    void waitForJob();

    ObservedRows<QuarantineRow>& rows() { return m_rows; }
    const ObservedRows<QuarantineRow>& rows() const { return m_rows; }
    bool selectAll() const { return m_selectAll; }

private:
    std::filesystem::path m_programFolder;
    const platform::DriveMap& m_drives;
    platform::Dialogs& m_dialogs;
    std::string m_quarantineFolder; // Windows form; empty: unrecorded copies are not looked for
    ObservedRows<QuarantineRow> m_rows;
    std::size_t m_recordCount = 0;
    bool m_selectAll = false;
    std::unique_ptr<Job<QuarantineJobOutcome>> m_job;
};

} // namespace veskar::scanner
