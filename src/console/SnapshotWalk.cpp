/*
 * Computes snapshot entries and runs the two walks over a folder tree. A creation records one
 * entry per walked file in walk order. A check computes the same entry and lists the file when the
 * folded entry is absent from the snapshot set. Both show progress through a PathShower and report
 * whether the root was found.
 */
#include "console/SnapshotWalk.h"

#include "common/Fingerprint.h"
#include "common/ListCipher.h"
#include "common/ListSeeds.h"
#include "console/FolderWalk.h"
#include "platform/AsciiCase.h"

namespace veskar::console {

namespace fs = std::filesystem;

std::string SnapshotEntryOf(const fs::path& native) {
    return EncodeLine(ReducedFingerprint(FileDigestText(native, ConsoleDigestFallback)),
                      SnapshotSeed);
}

std::string fallbackSnapshotEntry() {
    // Built once on first use and then reused, since its input never changes.
    static const std::string entry =
        EncodeLine(ReducedFingerprint(std::string(ConsoleDigestFallback)), SnapshotSeed);
    return entry;
}

std::string foldedEntry(std::string_view entry) {
    return platform::asciiUpperCopy(entry);
}

SnapshotWalkResult checkSnapshotFolder(const std::string& root, const platform::DriveMap& drives,
                                       const SnapshotEntries& snapshot, bool executablesOnly,
                                       JobControl& job) {
    SnapshotWalkResult result;
    PathShower shower{11};
    auto step = [&](const WalkedFile& file) {
        shower(job, file.path);
        // With executablesOnly, non-regular entries are skipped before any lookup, so they are
        // never listed.
        if (executablesOnly && !(file.regular && IsMZFile(file.native))) return;
        std::string entry = file.regular ? SnapshotEntryOf(file.native) : fallbackSnapshotEntry();
        // Folded before the lookup because the set holds upper-cased entries.
        if (!snapshot.contains(foldedEntry(entry))) result.listed.push_back(file.path);
    };
    result.rootFound = walkWindowsFolder(root, drives, WalkDepth::Tree, job, step);
    return result;
}

SnapshotWalkResult collectSnapshotFolder(const std::string& root, const platform::DriveMap& drives,
                                         JobControl& job) {
    SnapshotWalkResult result;
    PathShower shower{51};
    auto step = [&](const WalkedFile& file) {
        shower(job, file.path);
        result.entries.push_back(file.regular ? SnapshotEntryOf(file.native)
                                              : fallbackSnapshotEntry());
    };
    result.rootFound = walkWindowsFolder(root, drives, WalkDepth::Tree, job, step);
    return result;
}

} // namespace veskar::console
