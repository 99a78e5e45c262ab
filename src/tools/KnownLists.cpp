/*
 * Maps files to known-file entries and appends them to the console's lists. Each list is read
 * whole through the list cipher with the console seed, extended and written back whole, so entries
 * already there keep their order. Digests are grouped by bucket first so that each bucket file is
 * rewritten once; path entries all go to one list.
 */
#include "tools/KnownLists.h"

#include "common/KnownFileLayout.h"
#include "common/ListCipher.h"
#include "common/ListSeeds.h"
#include "console/KnownFiles.h"
#include "platform/AsciiCase.h"
#include "platform/ProgramFolder.h"

#include <algorithm>
#include <cctype>
#include <map>

namespace veskar::tools {

namespace fs = std::filesystem;

namespace {

Result<void> appendLines(const fs::path& list, const std::vector<std::string>& lines) {
    std::vector<std::string> all;
    std::error_code ec;
    // A missing list starts empty; an existing list that cannot be read fails the call instead of
    // being overwritten.
    if (fs::exists(list, ec))
        if (auto r = ReadListFile(list, ConsoleListFileSeed, all); !r) return r;
    all.insert(all.end(), lines.begin(), lines.end());
    fs::create_directories(list.parent_path(), ec);
    return WriteListFile(list, all, ConsoleListFileSeed);
}

bool isDigestText(std::string_view text) {
    return text.size() == 32 && std::all_of(text.begin(), text.end(),
                                            [](unsigned char c) { return std::isxdigit(c) != 0; });
}

// "C:\A\B" lies in folder "C:\A" (without regard to case); the rest is "B".
std::optional<std::string> relativeTo(std::string_view folder, std::string_view path) {
    // The path must exceed the folder by a separator and at least one character, with the
    // separator right after the folder: "C:\AB" is not in "C:\A", and "C:\A\" leaves nothing.
    if (folder.empty() || path.size() <= folder.size() + 1 || path[folder.size()] != '\\')
        return std::nullopt;
    if (!platform::asciiEqualNoCase(path.substr(0, folder.size()), folder)) return std::nullopt;
    return std::string(path.substr(folder.size() + 1));
}

} // namespace

std::optional<std::string> knownPathEntryOf(const SpecialFolderList& folders,
                                            std::string_view windowsPath) {
    if (windowsPath.find(',') != std::string_view::npos) return std::nullopt;
    std::optional<std::string> best;
    std::size_t bestLength = 0;
    for (std::size_t i = 0; i < SpecialFolderCount; ++i) {
        const std::string& folder = folders[i];
        // Only a strictly longer folder replaces the best so far, so the deepest folder wins, and
        // among folders of equal length the first in list order; empty folders never match.
        if (folder.size() <= bestLength) continue;
        if (auto rest = relativeTo(folder, windowsPath)) {
            best = std::string(FolderCodes[i].code) + "," + *rest;
            bestLength = folder.size();
        }
    }
    if (best) return best;
    if (auto rest = relativeTo(ResolveFolderCode(folders, "P"), windowsPath)) return "P," + *rest;
    return std::nullopt;
}

Result<void> addKnownDigests(const fs::path& programFolder,
                             const std::vector<std::string>& digests) {
    std::map<int, std::vector<std::string>> byBucket;
    for (const auto& digest : digests) {
        // One bad text refuses the whole call before any list is written.
        if (!isDigestText(digest)) return Error{EINVAL, "not a digest text: " + digest};
        std::string upper = platform::asciiUpperCopy(digest);
        byBucket[digestBucketOf(upper[0])].push_back(upper);
    }
    const auto& names = knownFileListNames();
    for (const auto& [bucket, lines] : byBucket)
        if (auto r = appendLines(platform::programFile(programFolder, names[bucket]), lines); !r)
            return r;
    return {};
}

Result<void> addKnownPathEntries(const fs::path& programFolder,
                                 const std::vector<std::string>& entries) {
    return appendLines(
        platform::programFile(programFolder, knownFileListNames()[KnownPathListIndex]), entries);
}

} // namespace veskar::tools
