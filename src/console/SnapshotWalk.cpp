#include "console/SnapshotWalk.h"

#include "common/Fingerprint.h"
#include "common/ListCipher.h"
#include "common/ListSeeds.h"
#include "platform/AsciiCase.h"
#include "platform/DirectoryLister.h"
#include "platform/WindowsName.h"

namespace veskar::console {

namespace fs = std::filesystem;

std::string SnapshotEntryOf(const fs::path& native) {
    return EncodeLine(ReducedFingerprint(FileDigestText(native, ConsoleDigestFallback)),
                      SnapshotSeed);
}

std::string foldedEntry(std::string_view entry) {
    return platform::asciiUpperCopy(entry);
}

namespace {

// The shared folder walk: entries in listing order, folders walked where they appear, links
// never followed (a link is handed to the step as a file, which never opens it), another
// drive's root and the kernel's pseudo file systems never entered. Ends before the next entry
// once the job is cancelled.
template <typename Step>
void walk(const std::string& folder, const fs::path& native, const platform::DriveMap& drives,
          JobControl& job, Step& step) {
    platform::listDirectory(native, false, [&](const platform::DirEntry& entry) {
        if (job.cancelled()) return false;
        std::string path = folder + "\\" + platform::windowsNameOf(entry.name);
        fs::path child = native / entry.name;
        if (entry.kind == platform::EntryKind::Directory) {
            if (!drives.walkStopsAt(child)) walk(path, child, drives, job, step);
        } else {
            step(path, child);
        }
        return true;
    });
}

template <typename Step>
bool walkRoot(const std::string& root, const platform::DriveMap& drives, JobControl& job,
              Step& step) {
    auto native = drives.toNative(root);
    if (!native) return false;
    std::string folder = root;
    while (!folder.empty() && folder.back() == '\\')
        folder.pop_back();
    walk(folder, *native, drives, job, step);
    return true;
}

// Shows every n-th path as the walk's progress.
struct PathShower {
    int every;
    int counter = 0;
    std::int64_t files = 0;
    void operator()(JobControl& job, const std::string& path) {
        ++files;
        if (++counter > every - 1) {
            counter = 0;
            job.report(files, 0, path);
        }
    }
};

} // namespace

SnapshotWalkResult checkSnapshotFolder(const std::string& root, const platform::DriveMap& drives,
                                       const SnapshotEntries& snapshot, bool executablesOnly,
                                       JobControl& job) {
    SnapshotWalkResult result;
    PathShower shower{11};
    auto step = [&](const std::string& path, const fs::path& native) {
        shower(job, path);
        if (executablesOnly && !IsMZFile(native)) return;
        if (!snapshot.contains(foldedEntry(SnapshotEntryOf(native)))) result.listed.push_back(path);
    };
    result.rootFound = walkRoot(root, drives, job, step);
    return result;
}

SnapshotWalkResult collectSnapshotFolder(const std::string& root, const platform::DriveMap& drives,
                                         JobControl& job) {
    SnapshotWalkResult result;
    PathShower shower{51};
    auto step = [&](const std::string& path, const fs::path& native) {
        shower(job, path);
        result.entries.push_back(SnapshotEntryOf(native));
    };
    result.rootFound = walkRoot(root, drives, job, step);
    return result;
}

} // namespace veskar::console
