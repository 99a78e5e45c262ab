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

// The files a process has mapped, from the text of its /proc/PID/maps: each path once, in
// address order; anonymous mappings and deleted files left out, the kernel's "\012" for a
// newline in a name undone.
std::vector<std::filesystem::path> mappedFilesOf(std::string_view mapsText);

// The identifiers of the processes under `procRoot` (normally /proc), in ascending order.
std::vector<int> processIds(const std::filesystem::path& procRoot);

// The files process `pid` has mapped; empty when it is gone or not ours to read.
std::vector<std::filesystem::path> mappedFilesOfProcess(const std::filesystem::path& procRoot,
                                                        int pid);

// Whether this process may read every other process's mappings (it runs as root); without
// that only the user's own processes can be read.
bool mayReadAllProcesses();

// Every process of `procRoot` (normally /proc) that this user may read, with its modules.
std::vector<ProcessModules> listProcessModules(const std::filesystem::path& procRoot,
                                               const DriveMap& drives,
                                               std::string_view windowsFolder);

} // namespace veskar::platform
