#pragma once

#include "common/Result.h"

#include <filesystem>
#include <string_view>
#include <vector>

namespace veskar::shellmenu {

inline constexpr std::string_view MenuCaption = "使用Veskar反木马扫描";
// Marks every entry this product writes, so that removing takes nothing else.
inline constexpr std::string_view EntryId = "veskar-scan";

// Where the file managers of the current user keep their menu entries, and the program the
// entries start.
struct MenuTargets {
    std::filesystem::path dataHome;   // $XDG_DATA_HOME, else ~/.local/share
    std::filesystem::path configHome; // $XDG_CONFIG_HOME, else ~/.config
    std::filesystem::path rightClickProgram;
    // $XDG_CONFIG_DIRS, else /etc/xdg: where the system's default Thunar actions are.
    std::vector<std::filesystem::path> systemConfigDirs;
};

// The current user's folders from the XDG base-directory variables.
MenuTargets currentUserTargets(const std::filesystem::path& rightClickProgram);

// Adds "使用Veskar反木马扫描" for files and folders to Nautilus (a script), Dolphin (a
// service menu), Thunar (an action of uca.xml, the user's other actions kept; a user without
// uca.xml gets the system's actions beside ours) and Nemo (an action file). Adding again replaces
// the product's entries, never doubles them. An error names what could not be written; a malformed
// uca.xml is left as it is and is an error.
Result<void> registerMenuEntries(const MenuTargets& targets);
// Removes exactly the entries registerMenuEntries adds; entries that are missing are fine.
// A uca.xml that is then the system's list again is removed.
Result<void> unregisterMenuEntries(const MenuTargets& targets);

} // namespace veskar::shellmenu
