#pragma once

#include "scanner/ResultRows.h"
#include "scanner/ScanEngine.h"

namespace veskar::scanner {

// Adds the records found since the last publication to the two views, in order, and
// answers how many rows were added.
std::size_t PublishPendingRows(ScanEngine& engine, ResultRows& rows);

} // namespace veskar::scanner
