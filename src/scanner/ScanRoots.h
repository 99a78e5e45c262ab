#pragma once

#include "common/ScanRootFiles.h"
#include "common/SpecialFolders.h"
#include "platform/DriveMap.h"

#include <string>
#include <vector>

namespace veskar::scanner {

// The roots as a scan walks them: each in the Windows form of where it really leads, links
// resolved, so that what the scan lists can be acted on without following a link. A root
// whose links lead out of its drive goes to `refused` instead; one on no drive stays as it
// is (it is walked as nothing).
std::vector<std::string> realScanRoots(const platform::DriveMap& drives,
                                       const std::vector<std::string>& roots,
                                       std::vector<std::string>& refused);

using veskar::fullScanRoots;
using veskar::quickScanRoots;
using veskar::readRootList;
using veskar::writeRootList;

// True when the first root is the system drive, the system folder or the Windows folder
// (compared in upper case): only then does a session check the listed locations.
bool rootsCoverSystem(const std::vector<std::string>& roots, const SpecialFolderList& folders);

} // namespace veskar::scanner
