#pragma once

#include "platform/DriveMap.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veskar::platform {

// A running process as the module walk sees it: its Windows image and the Windows paths of
// the executable images it has mapped.
struct ProcessModules {
    int pid = 0;
    std::string image;                // Windows form; empty when it has none
    std::vector<std::string> modules; // Windows form, first mapping first, each once
};

// The Windows places of Wine's builtin modules: what Wine maps from its own folder
// ".../x86_64-windows/" stands in C:\windows\system32, ".../i386-windows/" in
// C:\windows\syswow64 (under the Windows folder given).
std::optional<std::string> builtinModulePlace(const std::filesystem::path& native,
                                              std::string_view windowsFolder);

// The executable images mapped in a process, from the text of its /proc/PID/maps: files
// that are MZ images (checked on disk), in Windows form, through the drive map or as Wine
// builtins. Unix libraries and anything outside the mapped drives are left out.
std::vector<std::string> modulesFromMaps(std::string_view mapsText, const DriveMap& drives,
                                         std::string_view windowsFolder);

// The Windows image of a process from its command line (arguments as /proc/PID/cmdline has
// them) and its executable: a Wine process (wine, wine64, wine-preloader) runs argv[0] as a
// Windows path; any other is its executable's Windows form, if it has one.
std::string imageOf(const std::vector<std::string>& argv, const std::filesystem::path& exe,
                    const DriveMap& drives);

// Every process of `procRoot` (normally /proc) that this user may read, with its modules.
std::vector<ProcessModules> listProcessModules(const std::filesystem::path& procRoot,
                                               const DriveMap& drives,
                                               std::string_view windowsFolder);

} // namespace veskar::platform
