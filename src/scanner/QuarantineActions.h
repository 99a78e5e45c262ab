#pragma once

#include "scanner/ScannerWindowModel.h"
#include "scanner/TickedRemoval.h"

namespace veskar::scanner {

// "隔离并清除": keeps a checked compressed copy of every ticked file in the quarantine, then
// removes the file through the driver and logs it. A file is removed only once its copy is
// complete and expands to the same bytes; a file that can't be quarantined stays, its row
// stays marked as failed, and the user is told which files they are. Runs on the calling
// thread; the window runs the same steps as a RemovalJob.
void quarantineAndRemoveTicked(ScannerWindowModel& model);

// Creates an empty Quarantine.dat where there is none, before the first copy is recorded.
void prepareQuarantineIndex(const std::filesystem::path& programFolder);

// The steps of "隔离并清除" for one file: the copy, its record, the removal. A failure is
// added to `report`; one that leaves the index unwritable sets its `indexError`.
RowOutcome quarantineAndRemoveFile(ScannerWindowModel& model, const RemovalTarget& target,
                                   const std::string& date, RemovalReport& report);

} // namespace veskar::scanner
