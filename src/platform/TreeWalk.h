#pragma once

#include "platform/DirectoryLister.h"
#include "platform/DriveMap.h"
#include "platform/WindowsName.h"

#include <filesystem>
#include <memory>
#include <string>

namespace veskar::platform {

// An entry other than a folder that a tree walk met: its Windows path, its native path, the
// open folder it lies in, its name there and its kind from the listing. The strings live
// only during the call.
struct TreeEntry {
    const std::string& path;
    const std::string& native;
    const std::shared_ptr<OpenFolder>& folder;
    const char* name;
    EntryKind kind;
};

// Walks an open folder in listing order: a subfolder is walked where it appears (when
// `intoSubfolders`), links are never followed, another drive's root and the kernel's pseudo
// file systems are never entered; `onEntry` gets every other entry. Before each entry
// `proceed()` says whether the walk goes on. Each folder is opened relative to its parent,
// and `path` and `native` are the walk's one path buffer (back as they were on return), so
// the memory grows with the depth only.
template <typename Proceed, typename OnEntry>
void walkOpenFolder(std::string& path, std::string& native,
                    const std::shared_ptr<OpenFolder>& folder, const DriveMap& drives,
                    bool intoSubfolders, Proceed& proceed, OnEntry& onEntry) {
    FolderReader reader(folder->fd());
    const char* name = nullptr;
    EntryKind kind{};
    while (reader.next(name, kind)) {
        if (!proceed()) return;
        const std::size_t pathLength = path.size(), nativeLength = native.size();
        path += '\\';
        path += windowsNameOf(name);
        if (!native.ends_with('/')) native += '/';
        native += name;
        if (kind == EntryKind::Directory) {
            if (intoSubfolders && !drives.walkStopsAt(std::filesystem::path(native)))
                if (auto child = OpenFolder::open(folder->fd(), name))
                    walkOpenFolder(path, native, child, drives, intoSubfolders, proceed, onEntry);
        } else {
            onEntry(TreeEntry{path, native, folder, name, kind});
        }
        path.resize(pathLength);
        native.resize(nativeLength);
    }
}

// The same from the folder at `native` (Windows path `path`); a folder that can't be opened
// is walked as empty.
template <typename Proceed, typename OnEntry>
void walkTree(std::string& path, std::string& native, const DriveMap& drives, bool intoSubfolders,
              Proceed& proceed, OnEntry& onEntry) {
    if (auto folder = OpenFolder::open(OpenFolder::AtCwd, native.c_str()))
        walkOpenFolder(path, native, folder, drives, intoSubfolders, proceed, onEntry);
}

} // namespace veskar::platform
