#pragma once

#include "platform/Clock.h"
#include "platform/Dialogs.h"

#include <filesystem>

namespace veskar::scanner {

// Before a right-click scan: asks whether to update first when the signatures were never
// updated or not for 10 days or more (up.ini [Ver] date1). True when the user says yes; any
// error answers false.
bool ShouldUpdateFirst(const std::filesystem::path& programFolder, platform::Dialogs& dialogs,
                       const platform::Clock& clock);

} // namespace veskar::scanner
