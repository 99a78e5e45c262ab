#pragma once

#include "platform/Launcher.h"

#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

namespace veskar::shellmenu {

// veskar-rightclick PATH...: the native paths the file manager gave, turned into Windows
// form through the program folder's drive map, written to veskar.tmp, and the scanner
// started with "youjian". A path on no mapped drive is named on `err` and nothing is written.
// Answers the exit status.
int runRightClick(const std::vector<std::string>& paths, const std::filesystem::path& programFolder,
                  platform::Launcher& launcher, std::ostream& err);

} // namespace veskar::shellmenu
