#pragma once

#include "scanner/ScannerWindowModel.h"

namespace veskar::scanner {

// "隔离并清除": keeps a checked compressed copy of every ticked file in the quarantine, then
// removes the file through the driver and logs it. A file is removed only once its copy is
// complete and expands to the same bytes; a file that can't be quarantined stays, its row
// stays marked as failed, and the user is told which files they are.
void quarantineAndRemoveTicked(ScannerWindowModel& model);

} // namespace veskar::scanner
