/*
 * Produces the root lists the scanner reads from RootListName: the quick scan's root from folder
 * code "W", the full scan's roots from the drive map, or the custom folders. The custom list first
 * goes to CustomFolderListName through SaveTickedFolders, and BuildScanRoots then turns that file
 * into the root list, so new ticks reach the scanner only after BuildScanRoots runs. Every root
 * list is written through writeRootList.
 */
#include "common/ScanRootFiles.h"

#include "common/TextFile.h"
#include "platform/AsciiCase.h"

#include <algorithm>

namespace veskar {

using platform::asciiUpperCopy;
using platform::DriveType;

std::vector<std::string> quickScanRoots(const SpecialFolderList& folders) {
    return {ResolveFolderCode(folders, "W")};
}

std::vector<std::string> fullScanRoots(const platform::DriveMap& drives) {
    std::vector<std::string> roots;
    // Letters are visited in order and only removable and fixed drives are taken: with C fixed, D
    // a CD drive and E removable, the result is "C:", "E:".
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        DriveType type = drives.driveType(letter);
        if (type == DriveType::Removable || type == DriveType::Fixed)
            roots.push_back(std::string{letter, ':'});
    }
    return roots;
}

std::vector<std::string> readRootList(const std::filesystem::path& programFolder) {
    auto lines = readAnsiLines(programFolder / RootListName);
    // A missing root list reads as no roots rather than an error.
    return lines ? std::move(*lines) : std::vector<std::string>{};
}

Result<void> writeRootList(const std::filesystem::path& programFolder,
                           const std::vector<std::string>& roots) {
    return writeAnsiLines(programFolder / RootListName, roots);
}

std::vector<std::string> sortedWithoutDuplicates(const std::vector<std::string>& entries) {
    std::vector<std::pair<std::string, std::string>> keyed; // upper-cased key, entry
    for (const auto& entry : entries) {
        std::string key = asciiUpperCopy(entry);
        // keyed stays sorted by the upper-cased key because each entry is inserted at its
        // lower_bound; an equal key means a case-insensitive duplicate, which is skipped so the
        // first spelling read stays. Example: "c:\X", "C:\x", "b:" give "b:", "c:\X".
        auto at =
            std::lower_bound(keyed.begin(), keyed.end(), key,
                             [](const auto& item, const std::string& k) { return item.first < k; });
        if (at != keyed.end() && at->first == key) continue;
        keyed.insert(at, {std::move(key), entry});
    }
    std::vector<std::string> sorted;
    for (auto& [key, entry] : keyed)
        sorted.push_back(std::move(entry));
    return sorted;
}

Result<std::vector<std::string>> LoadFolderList(const std::filesystem::path& programFolder) {
    auto lines = readAnsiLines(programFolder / CustomFolderListName);
    // Unlike readRootList, a failure to read the custom list is passed to the caller.
    if (!lines) return lines.error();
    return sortedWithoutDuplicates(*lines);
}

Result<void> SaveTickedFolders(const std::filesystem::path& programFolder,
                               const std::vector<std::string>& tickedFolders) {
    return writeAnsiLines(programFolder / CustomFolderListName, tickedFolders);
}

Result<void> BuildScanRoots(const std::filesystem::path& programFolder) {
    auto folders = LoadFolderList(programFolder);
    if (!folders) return folders.error();
    // Exactly one trailing backslash is dropped: "C:\Data\" gives "C:\Data", and "C:\" gives "C:".
    for (auto& folder : *folders)
        if (!folder.empty() && folder.back() == '\\') folder.pop_back();
    return writeRootList(programFolder, *folders);
}

Result<void> WriteQuickScanRoots(const std::filesystem::path& programFolder,
                                 const SpecialFolderList& folders) {
    return writeRootList(programFolder, quickScanRoots(folders));
}

Result<void> WriteFullScanRoots(const std::filesystem::path& programFolder,
                                const platform::DriveMap& drives) {
    return writeRootList(programFolder, fullScanRoots(drives));
}

} // namespace veskar
