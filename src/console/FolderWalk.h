#pragma once

#include "common/Job.h"
#include "platform/DriveMap.h"
#include "platform/TreeWalk.h"

#include <filesystem>
#include <optional>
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

// The inspection walks' folder walk (platform::walkTree): entries in the order the file
// system lists them, every entry handled alike (the first one too), a folder walked where it
// appears (unless the walk stays at the top), links never followed, another drive's root and
// the kernel's pseudo file systems never entered. Before every entry it ends if the job was
// cancelled. A folder that can't be listed is walked as empty. False when the folder is on
// no mapped drive.
template <typename Step>
bool walkWindowsFolder(const std::string& root, const platform::DriveMap& drives, WalkDepth depth,
                       JobControl& job, Step& step) {
    auto native = drives.toNative(root);
    if (!native) return false;
    std::string folder = root;
    while (!folder.empty() && folder.back() == '\\')
        folder.pop_back();
    std::string nativeText = native->native();
    auto proceed = [&job] { return !job.cancelled(); };
    auto onEntry = [&step](const platform::TreeEntry& entry) {
        auto size = entry.kind == platform::EntryKind::Regular
                        ? platform::regularFileSize(entry.folder->fd(), entry.name)
                        : std::nullopt;
        const std::filesystem::path file(entry.native);
        step(WalkedFile{entry.path, file, size.has_value(), size.value_or(0)});
    };
    platform::walkTree(folder, nativeText, drives, depth == WalkDepth::Tree, proceed, onEntry);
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
