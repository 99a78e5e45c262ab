#pragma once

#include "common/Result.h"
#include "common/SpecialFolders.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veskar::tools {

// A full Windows path as a known-path entry: the code of the longest special folder that
// holds it and the rest ("S,drivers\x.sys"), else the system drive "P" when the path is on
// it. Nothing when no folder holds it or the path holds a comma (a field separator).
std::optional<std::string> knownPathEntryOf(const SpecialFolderList& folders,
                                            std::string_view windowsPath);

// Adds digest texts to the console's bucket lists of `programFolder`, each to the bucket of
// its first character (upper case); a text that is not a digest is refused.
Result<void> addKnownDigests(const std::filesystem::path& programFolder,
                             const std::vector<std::string>& digests);

// Adds path entries to the console's known-path list data\lib67.dat.
Result<void> addKnownPathEntries(const std::filesystem::path& programFolder,
                                 const std::vector<std::string>& entries);

} // namespace veskar::tools
