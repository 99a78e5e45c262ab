/*
 * Builds the special-folder path list from the shell-folder code table plus one temporary-folder
 * entry, and resolves folder codes and "code,relative" entries against that list. For each entry
 * the path comes from the overrides first, then the prefix's folders, then the shell. FolderCodes
 * is filled once from the table and fixes the entry order that the list, BuildSpecialFolderList
 * and ResolveFolderCode share.
 */
#include "common/SpecialFolders.h"

#include "common/WindowsPath.h"
#include "platform/ShellFolderTable.h"
#include "platform/ShellFolders.h"

namespace veskar {

namespace {

// Copies each table row's code and csidl to the same index, then puts the temporary folder, code
// "T" with csidl -1, at the index right after the last row.
constexpr std::array<FolderCode, SpecialFolderCount> folderCodesOfTable() {
    std::array<FolderCode, SpecialFolderCount> codes{};
    for (std::size_t i = 0; i < platform::ShellFolderCount; ++i)
        codes[i] = {platform::ShellFolders[i].code, platform::ShellFolders[i].csidl};
    codes[platform::ShellFolderCount] = {"T", -1};
    return codes;
}

constexpr std::size_t entryOf(std::string_view code) {
    for (std::size_t i = 0; i < platform::ShellFolderCount; ++i)
        if (platform::ShellFolders[i].code == code) return i;
    return SpecialFolderCount;
}

// The Windows folder's index is found at compile time; the static_assert stops the build when the
// table has no "W" code, which the "P" lookup needs.
constexpr std::size_t kWindowsEntry = entryOf("W");
static_assert(kWindowsEntry < platform::ShellFolderCount);

} // namespace

const std::array<FolderCode, SpecialFolderCount> FolderCodes = folderCodesOfTable();

SpecialFolderList BuildSpecialFolderList(const FolderOverrides& overrides,
                                         const platform::PrefixFolders* prefix) {
    SpecialFolderList list;
    for (std::size_t i = 0; i < SpecialFolderCount; ++i) {
        const FolderCode& fc = FolderCodes[i];
        if (auto it = overrides.find(fc.code); it != overrides.end()) {
            list[i] = withoutTrailingBackslash(it->second);
        } else if (fc.csidl < 0) {
            list[i] = withoutTrailingBackslash(prefix && prefix->temp ? *prefix->temp
                                                                      : platform::tempFolderPath());
        } else if (auto p = prefix ? prefix->byCsidl.find(fc.csidl)
                                   : std::map<int, std::string>::const_iterator{};
                   prefix && p != prefix->byCsidl.end()) {
            list[i] = withoutTrailingBackslash(p->second);
        } else {
            list[i] = platform::shellFolderPath(fc.csidl);
        }
    }
    return list;
}

std::string ResolveFolderCode(const SpecialFolderList& folders, std::string_view code) {
    for (std::size_t i = 0; i < SpecialFolderCount; ++i)
        if (FolderCodes[i].code == code) return folders[i];
    // Reached only when no entry has the code; "P" takes the drive part, so a Windows folder of
    // C:\Windows gives "C:".
    if (code == "P") return folders[kWindowsEntry].substr(0, 2);
    return {};
}

std::string ExpandPathEntry(const SpecialFolderList& folders, std::string_view entry) {
    std::size_t first = entry.find(',');
    std::string_view code = entry.substr(0, first);
    std::string_view relative;
    if (first != std::string_view::npos) {
        relative = entry.substr(first + 1);
        // A third field is dropped: "W,System32,x" gives the Windows folder, "\" and "System32".
        relative = relative.substr(0, relative.find(','));
    }
    return ResolveFolderCode(folders, code) + "\\" + std::string(relative);
}

} // namespace veskar
