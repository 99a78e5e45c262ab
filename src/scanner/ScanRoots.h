#pragma once

#include "common/ScanRootFiles.h"
#include "common/SpecialFolders.h"

#include <string>
#include <vector>

namespace veskar::scanner {

using veskar::fullScanRoots;
using veskar::quickScanRoots;
using veskar::readRootList;
using veskar::writeRootList;

// True when the first root is the system drive, the system folder or the Windows folder
// (compared in upper case): only then does a session check the listed locations.
bool rootsCoverSystem(const std::vector<std::string>& roots, const SpecialFolderList& folders);

} // namespace veskar::scanner
