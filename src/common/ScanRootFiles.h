#pragma once

#include "common/HandOffFiles.h"
#include "common/Result.h"
#include "common/SpecialFolders.h"
#include "platform/DriveMap.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace veskar {

inline constexpr std::string_view RootListName = HandOff::RootList;
inline constexpr std::string_view CustomFolderListName = HandOff::CustomFolderList;

// The quick scan's root: the Windows folder.
std::vector<std::string> quickScanRoots(const SpecialFolderList& folders);

// The full scan's roots: "A:" to "Z:" for every removable or fixed drive, in letter order.
std::vector<std::string> fullScanRoots(const platform::DriveMap& drives);

// path.ls of the program folder: the roots of the next scan, one per line. A missing or
// unreadable file gives no roots.
std::vector<std::string> readRootList(const std::filesystem::path& programFolder);
Result<void> writeRootList(const std::filesystem::path& programFolder,
                           const std::vector<std::string>& roots);

// Sorted by case-insensitive comparison, an entry equal to an earlier one dropped (the one
// read first stays).
std::vector<std::string> sortedWithoutDuplicates(const std::vector<std::string>& entries);

// path1.ls, the custom folder list, read sorted and without duplicates.
Result<std::vector<std::string>> LoadFolderList(const std::filesystem::path& programFolder);
Result<void> SaveTickedFolders(const std::filesystem::path& programFolder,
                               const std::vector<std::string>& tickedFolders);
// path.ls from path1.ls: sorted, without duplicates, one trailing backslash removed.
Result<void> BuildScanRoots(const std::filesystem::path& programFolder);

Result<void> WriteQuickScanRoots(const std::filesystem::path& programFolder,
                                 const SpecialFolderList& folders);
Result<void> WriteFullScanRoots(const std::filesystem::path& programFolder,
                                const platform::DriveMap& drives);

} // namespace veskar
