#pragma once

#include "common/KnownFileLayout.h"
#include "common/ProgramNames.h"
#include "common/Result.h"
#include "common/SpecialFolders.h"
#include "platform/DriveMap.h"

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace veskar::console {

// The console's own program files, known by their paths wherever the program folder is.
inline constexpr std::array<std::string_view, 4> ConsoleProgramFiles = {
    Program::ScannerFile, Program::SubmitFile, Program::ConsoleFile, Program::ShellMenuFile};

// The known-file lists of one detection run: 36 digest buckets, the digest list, the two
// path lists (with the program's own files) and the paths already considered in this run.
// Every set compares without regard to letter case.
class KnownFileLists {
public:
    // Reads the 39 list files anew; the error names the first one that can't be read.
    // `wineModules`: Wine's installed module folders (see wineModuleFolders).
    static Result<KnownFileLists> load(const std::filesystem::path& programFolder,
                                       const SpecialFolderList& folders,
                                       const platform::DriveMap& drives,
                                       std::vector<std::filesystem::path> wineModules = {});

    // Known by path first (no content read), then by the file's digest in the digest list
    // or in the bucket of its first character, then, for a file of the Windows folder, by
    // being byte for byte Wine's installed copy of the same name. `native` is where the file
    // is read.
    bool IsKnownFile(std::string_view windowsPath, const std::filesystem::path& native) const;
    // True the first time a path is met in this run.
    bool MarkFileSeen(std::string_view windowsPath);

private:
    using Set = std::unordered_set<std::string>;
    std::array<Set, DigestBucketCount> m_buckets;
    Set m_knownDigests;
    Set m_knownPaths;
    Set m_extraKnownPaths;
    Set m_seenPaths;
    std::vector<std::filesystem::path> m_wineModules;
    std::string m_windowsPrefix; // the Windows folder and "\", folded
};

} // namespace veskar::console
