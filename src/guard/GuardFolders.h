#pragma once

#include "common/SpecialFolders.h"
#include "scanner/SignatureStore.h"

#include <string>
#include <vector>

namespace veskar::guard {

// The Windows folders the guard watches, each with what lies beneath it: the Windows
// folder, Temp, the user's Desktop, Downloads and AppData, the watched folders of the
// location lists, and the folders of product.ini [guard] folders (";"-separated). Each
// once, without trailing backslash; a folder beneath another listed one is left out.
std::vector<std::string> guardFolders(const SpecialFolderList& folders,
                                      const scanner::SignatureStore& store,
                                      const std::string& configured);

} // namespace veskar::guard
