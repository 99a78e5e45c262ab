#pragma once

#include <array>
#include <map>
#include <string>
#include <string_view>

#include "platform/WineRegistry.h"

namespace veskar {

inline constexpr std::size_t SpecialFolderCount = 37; // the shell folders and the temporary folder

// The special-folder path list: entries 0 to 35 are the shell folders in code-table order,
// entry 36 the temporary folder; each without a trailing backslash, empty when unknown.
using SpecialFolderList = std::array<std::string, SpecialFolderCount>;

// Folder code to Windows path, as set in product.ini [folders]; these win over the shell.
using FolderOverrides = std::map<std::string, std::string, std::less<>>;

struct FolderCode {
    std::string_view code;
    int csidl; // -1 for the temporary folder
};

// The folder codes in entry order.
extern const std::array<FolderCode, SpecialFolderCount> FolderCodes;

// The list from, in this order of precedence: `overrides`, the folders a Wine prefix names
// (when the drives come from one), the Windows 7 layout of the shell's defaults.
SpecialFolderList BuildSpecialFolderList(const FolderOverrides& overrides = {},
                                         const platform::PrefixFolders* prefix = nullptr);

// The folder of a code (compared exactly, case included), without trailing backslash; "P"
// is the system drive, the first two characters of the Windows folder. Empty for any other
// text.
std::string ResolveFolderCode(const SpecialFolderList& folders, std::string_view code);

// "code,relative\path[,more]" to the full path: the code's folder, "\", the second field.
// A line without a comma has no second field and expands to the folder and "\".
std::string ExpandPathEntry(const SpecialFolderList& folders, std::string_view entry);

} // namespace veskar
