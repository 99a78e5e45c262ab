#pragma once

#include "common/Result.h"
#include "common/SpecialFolders.h"
#include "platform/DriveMap.h"

#include <filesystem>
#include <string>
#include <vector>

namespace veskar::scanner {

inline constexpr std::string_view RootListName = "path.ls";

// The quick scan's root: the Windows folder.
std::vector<std::string> quickScanRoots(const SpecialFolderList& folders);

// The full scan's roots: "A:" to "Z:" for every removable or fixed drive, in letter order.
std::vector<std::string> fullScanRoots(const platform::DriveMap& drives);

// True when the first root is the system drive, the system folder or the Windows folder
// (compared in upper case): only then does a session check the listed locations.
bool rootsCoverSystem(const std::vector<std::string>& roots, const SpecialFolderList& folders);

// path.ls of the program folder: one root per line. A missing or unreadable file gives no
// roots.
std::vector<std::string> readRootList(const std::filesystem::path& programFolder);
Result<void> writeRootList(const std::filesystem::path& programFolder,
                           const std::vector<std::string>& roots);

} // namespace veskar::scanner
