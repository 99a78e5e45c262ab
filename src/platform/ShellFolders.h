#pragma once

#include <string>

namespace veskar::platform {

// Where the desktop shell keeps its special folders, by their classic CSIDL number, in
// Windows form without a trailing backslash; empty when the system has no such folder.
std::string shellFolderPath(int csidl);

// The user's temporary folder in Windows form, with its trailing backslash.
std::string tempFolderPath();

} // namespace veskar::platform
