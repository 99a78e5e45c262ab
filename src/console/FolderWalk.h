#pragma once

#include "common/Job.h"
#include "platform/DirectoryLister.h"
#include "platform/DriveMap.h"
#include "platform/WindowsName.h"

#include <filesystem>
#include <string>

namespace veskar::console {

// A file the inspection walks met: its Windows path, its native path, and what the listing
// said of it. Links, FIFOs and devices come with `regular` false and are never opened.
struct WalkedFile {
    const std::string& path;
    const std::filesystem::path& native;
    bool regular;
    std::uint64_t size; // of a regular file
};

enum class WalkDepth { Tree, TopOnly };

// The inspection walks' folder walk: entries in the order the file system lists them, every
// entry handled alike (the first one too), a folder walked where it appears (unless the walk
// stays at the top), links never followed, another drive's root and the kernel's pseudo file
// systems never entered. Before every entry it ends if the job was cancelled. A folder that
// can't be listed is walked as empty.
template <typename Step>
void walkFolder(const std::string& folder, const std::filesystem::path& native,
                const platform::DriveMap& drives, WalkDepth depth, JobControl& job, Step& step) {
    platform::listDirectory(native, true, [&](const platform::DirEntry& entry) {
        if (job.cancelled()) return false;
        std::string path = folder + "\\" + platform::windowsNameOf(entry.name);
        std::filesystem::path child = native / entry.name;
        if (entry.kind == platform::EntryKind::Directory) {
            if (depth == WalkDepth::Tree && !drives.walkStopsAt(child))
                walkFolder(path, child, drives, depth, job, step);
        } else {
            step(WalkedFile{path, child, entry.kind == platform::EntryKind::Regular, entry.size});
        }
        return true;
    });
}

// The walk from a Windows folder; false when the folder is on no mapped drive.
template <typename Step>
bool walkWindowsFolder(const std::string& root, const platform::DriveMap& drives,
                       WalkDepth depth, JobControl& job, Step& step) {
    auto native = drives.toNative(root);
    if (!native) return false;
    std::string folder = root;
    while (!folder.empty() && folder.back() == '\\')
        folder.pop_back();
    walkFolder(folder, *native, drives, depth, job, step);
    return true;
}

// Shows every n-th file's path as a walk's progress.
class PathShower {
public:
    explicit PathShower(int every) : m_every(every) {}
    void operator()(JobControl& job, const std::string& path) {
        ++m_files;
        if (++m_counter >= m_every) {
            m_counter = 0;
            job.report(m_files, 0, path);
        }
    }

private:
    int m_every;
    int m_counter = 0;
    std::int64_t m_files = 0;
};

} // namespace veskar::console
