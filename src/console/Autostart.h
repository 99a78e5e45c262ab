#pragma once

#include "common/Result.h"

#include <filesystem>
#include <string>

namespace veskar::console {

// The autostart entry of the console in the desktop's autostart folder.
inline constexpr std::string_view AutostartEntryName = "Veskar ZazeDaduroz.desktop";

// The entry's text: it starts `program` (quoted, so a path with blanks can't start another
// program) with "/EN", so the console starts hidden in the tray.
std::string autostartEntryText(const std::filesystem::path& program);

// On: writes the entry into `folder` unless one is there (an existing entry is left as it
// is, whatever program it names). Off: removes it; a missing entry is no error. An error
// names the entry when it can't be written.
Result<void> SetAutostart(const std::filesystem::path& folder, const std::filesystem::path& program,
                          bool on);

} // namespace veskar::console
