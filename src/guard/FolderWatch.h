#pragma once

#include "platform/UniqueFd.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <unordered_map>

namespace veskar::guard {

// Watches folder trees with inotify: each file closed after writing or moved in is told to
// `fileSettling`, each write to `fileWritten`; a folder created or moved in is watched with
// everything beneath it, and the files already in it are told too. Symbolic links are never
// followed. Where the kernel's watch limit (or `maxWatches`) is reached, the folder is named
// to `warning` and left unwatched.
class FolderWatch {
public:
    explicit FolderWatch(std::size_t maxWatches = 0); // 0: the kernel's limit only
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    std::function<void(const std::filesystem::path&)> fileSettling;
    std::function<void(const std::filesystem::path&)> fileWritten;
    std::function<void(const std::string&)> warning;

    bool valid() const { return m_fd.valid(); }
    int fd() const { return m_fd.get(); }
    // Watches a folder and every folder beneath it; `announce` tells the files found.
    void addTree(const std::filesystem::path& folder, bool announce = false);
    // Reads the waiting events and tells them; returns at once when none wait.
    void readEvents();
    std::size_t watchCount() const { return m_folders.size(); }

private:
    bool addOne(const std::filesystem::path& folder);

    platform::UniqueFd m_fd;
    std::size_t m_maxWatches;
    std::unordered_map<int, std::filesystem::path> m_folders;
};

} // namespace veskar::guard
