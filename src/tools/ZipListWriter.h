#pragma once

#include "common/Result.h"

#include <filesystem>
#include <string>
#include <vector>

namespace veskar::tools {

// Writes UTF-8 lines as a ZIP list: one member of GB18030 lines ended by CR LF, encrypted
// with the traditional PKWARE encryption under `password`. The archive replaces the old
// file only once it is complete.
Result<void> writeZipList(const std::filesystem::path& archive,
                          const std::vector<std::string>& lines, const std::string& password);

} // namespace veskar::tools
