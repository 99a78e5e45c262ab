#pragma once

#include "platform/Launcher.h"

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace veskar::shellmenu {

// Tells the user something with a title and a text (a desktop notification or a dialog).
using TellUser = std::function<void(const std::string& title, const std::string& text)>;

// The text that names the paths refused because they lie on no drive of the product.
std::string refusedPathsText(const std::vector<std::string>& refused);

// veskar-rightclick PATH...: the native paths the file manager gave, turned into Windows
// form through the program folder's drive map, written to veskar.tmp, and the scanner
// started with "youjian". A path on no mapped drive is left out, named to the user through
// `tell` and on `err`; the rest is scanned. Answers the exit status: 0 when the scanner
// started (even with a path refused), 2 when nothing could be scanned.
int runRightClick(const std::vector<std::string>& paths, const std::filesystem::path& programFolder,
                  platform::Launcher& launcher, std::ostream& err, const TellUser& tell = {});

} // namespace veskar::shellmenu
