#pragma once

#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

namespace veskar::scanner::cli {

// veskarscan --install-timer quick|full daily|weekly and --remove-timer: the systemd user
// units "veskarscan-quick" or "veskarscan-full" that run this program on a calendar. Handles
// the command line when it asks for either and answers the exit status; -1 otherwise.
int handleTimerOptions(const std::vector<std::string>& args,
                       const std::filesystem::path& defaultProgramFolder, std::ostream& out,
                       std::ostream& err);

} // namespace veskar::scanner::cli
