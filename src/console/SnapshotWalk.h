#pragma once

#include "common/Job.h"
#include "platform/DriveMap.h"

#include <filesystem>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace veskar::console {

inline constexpr std::string_view SnapshotFileName = "lib\\LibExt38.db";

// A file's snapshot entry: the reduced fingerprint of its digest (the console's fallback text
// for a file that can't be read), encoded with the snapshot seed: 24 hexadecimal characters.
std::string SnapshotEntryOf(const std::filesystem::path& native);
// The entry of a file that can't be read; links and other non-regular entries get it too,
// as the walks never open them.
std::string fallbackSnapshotEntry();

// The snapshot's entries, compared without regard to letter case.
using SnapshotEntries = std::unordered_set<std::string>;
std::string foldedEntry(std::string_view entry);

// What a walk found when it ended (at its end, or stopped).
struct SnapshotWalkResult {
    std::vector<std::string> listed;  // a check: Windows paths not in the snapshot
    std::vector<std::string> entries; // a creation: every file's entry, in walk order
    bool rootFound = true;            // the walk's root is on a mapped drive
    std::optional<std::string> error; // the walk itself failed (its job threw)
};

// The check of a folder tree (Windows form): every file whose entry the snapshot lacks; with
// `executablesOnly`, only files that begin with "MZ". Progress shows every 11th path; the
// job's cancel ends it before its next entry.
SnapshotWalkResult checkSnapshotFolder(const std::string& root, const platform::DriveMap& drives,
                                       const SnapshotEntries& snapshot, bool executablesOnly,
                                       JobControl& job);
// The creation over a tree: the entry of every file. Progress shows every 51st path.
SnapshotWalkResult collectSnapshotFolder(const std::string& root, const platform::DriveMap& drives,
                                         JobControl& job);

} // namespace veskar::console
