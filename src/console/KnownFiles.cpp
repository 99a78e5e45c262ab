/*
 * Loads the known-file lists of a detection run and answers whether a file is known. load reads
 * every list named by knownFileListNames with the console seed. It turns path-entry lines into
 * expanded, folded paths and digest lines into folded digests, and it adds the console's own
 * program files by their Windows paths. IsKnownFile tries the path lookups, which need no read of
 * the file, before it digests the file, and it tries the Wine comparison last. MarkFileSeen keeps
 * a set of the paths met in the run.
 */
#include "console/KnownFiles.h"

#include "common/Fingerprint.h"
#include "common/KnownFileLayout.h"
#include "common/ListCipher.h"
#include "common/ListSeeds.h"
#include "common/TextFile.h"
#include "console/AnsiUpper.h"
#include "console/UserMessages.h"
#include "console/WineModules.h"
#include "platform/ProgramFolder.h"

#include <vector>

namespace veskar::console {

namespace fs = std::filesystem;

namespace {

// Both sides of every comparison are folded the same way, with the code page's case rules.
std::string folded(std::string_view text) {
    return ansiUpperCopy(text);
}

// Path entries to full paths; a line without a comma names no file and is left out.
void addPathEntries(std::unordered_set<std::string>& set, const std::vector<std::string>& lines,
                    const SpecialFolderList& folders) {
    for (const auto& line : lines)
        if (line.find(',') != std::string::npos) set.insert(folded(ExpandPathEntry(folders, line)));
}

} // namespace

Result<KnownFileLists> KnownFileLists::load(const fs::path& programFolder,
                                            const SpecialFolderList& folders,
                                            const platform::DriveMap& drives,
                                            std::vector<fs::path> wineModules) {
    const auto& names = knownFileListNames();
    std::vector<std::vector<std::string>> raw(names.size());
    // Every list is read before any set is built, so the first unreadable list returns its error
    // and no half-filled lists are returned.
    for (std::size_t i = 0; i < names.size(); ++i) {
        fs::path file = platform::programFile(programFolder, names[i]);
        if (auto r = ReadListFile(file, ConsoleListFileSeed, raw[i]); !r)
            return Error{r.error().code, fileFailureMessage(programFolder, file, r.error(),
                                                            FileAction::Read, &drives)};
    }
    KnownFileLists lists;
    addPathEntries(lists.m_knownPaths, raw[KnownPathListIndex], folders);
    // A program file whose path maps to no Windows drive is skipped.
    for (auto name : ConsoleProgramFiles)
        if (auto windows = drives.toWindows(programFolder / name))
            lists.m_knownPaths.insert(folded(*windows));
    addPathEntries(lists.m_extraKnownPaths, raw[ExtraPathListIndex], folders);
    // Raw lists 0 to DigestBucketCount-1 are the buckets in order, so raw list n fills bucket n.
    for (std::size_t n = 0; n < DigestBucketCount; ++n)
        for (const auto& line : raw[n])
            lists.m_buckets[n].insert(folded(line));
    for (const auto& line : raw[DigestListIndex])
        lists.m_knownDigests.insert(folded(line));
    lists.m_wineModules = std::move(wineModules);
    // When the "W" folder code resolves to an empty string, the prefix stays empty and IsKnownFile
    // never makes the Wine comparison.
    if (std::string windows = ResolveFolderCode(folders, "W"); !windows.empty())
        lists.m_windowsPrefix = folded(windows) + "\\";
    return lists;
}

bool KnownFileLists::IsKnownFile(std::string_view windowsPath, const fs::path& native) const {
    // The path is folded once and used both for the set lookups and for the Windows-prefix test
    // below.
    std::string path = folded(windowsPath);
    if (m_knownPaths.contains(path) || m_extraKnownPaths.contains(path)) return true;
    std::string digest = FileDigestText(native, ConsoleDigestFallback);
    if (m_knownDigests.contains(digest)) return true;
    // An empty digest, or a first character that gives a negative bucket, skips the bucket lookup.
    int bucket = digest.empty() ? -1 : digestBucketOf(digest[0]);
    if (bucket >= 0 && m_buckets[bucket].contains(digest)) return true;
    // Wine puts copies of its own modules into every prefix: they are Wine's, not unknown.
    return !m_wineModules.empty() && !m_windowsPrefix.empty() &&
           path.starts_with(m_windowsPrefix) && isWineInstalledCopy(native, m_wineModules);
}

bool KnownFileLists::MarkFileSeen(std::string_view windowsPath) {
    // insert's second member is true only when the folded path was not yet in the set, so the same
    // path in other letter case counts as a repeat.
    return m_seenPaths.insert(folded(windowsPath)).second;
}

} // namespace veskar::console
