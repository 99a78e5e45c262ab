#pragma once

#include "common/Result.h"

#include "common/HandOffFiles.h"
#include "platform/DriveMap.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace veskar::scanner {

inline constexpr std::string_view RightClickListName = HandOff::RightClickList;

// The lines of veskar.tmp; none when it can't be read.
std::vector<std::string> readRightClickList(const std::filesystem::path& programFolder);
void clearRightClickList(const std::filesystem::path& programFolder);

// Splits the right-click list: its folders (one trailing backslash removed) become path.ls,
// its single files stay in veskar.tmp and are added to `rightClickFileCount`.
Result<void> PrepareRightClickTargets(const std::filesystem::path& programFolder,
                                      const platform::DriveMap& drives,
                                      std::atomic<std::int32_t>& rightClickFileCount);

} // namespace veskar::scanner
