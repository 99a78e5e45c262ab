#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace veskar::platform {

enum class EntryKind {
    Directory, // a real folder, never a link to one
    Regular,   // a regular file
    Other,     // links, FIFOs, devices, sockets: listed, never opened or followed
};

struct DirEntry {
    std::string name;
    EntryKind kind = EntryKind::Other;
    std::uint64_t size = 0; // filled for regular files when sizes were asked for
};

// An open folder. Shared by the walk and the files it hands on, so that they can be opened
// relative to it (no path resolved again) until the last of them is done.
class OpenFolder {
public:
    // Opens `name` inside the open folder `parent` without following a link, or the folder
    // at a path when `parent` is AtCwd. Nothing when it is not a folder or can't be opened.
    static std::shared_ptr<OpenFolder> open(int parent, const char* name);
    static constexpr int AtCwd = -100;
    // Takes over a folder descriptor that is already open.
    static std::shared_ptr<OpenFolder> adopt(int fd);
    ~OpenFolder();
    OpenFolder(const OpenFolder&) = delete;
    OpenFolder& operator=(const OpenFolder&) = delete;
    int fd() const { return m_fd; }

private:
    explicit OpenFolder(int fd) : m_fd(fd) {}
    int m_fd;
};

// The entries of an open folder in the order the file system lists them, "." and ".." left
// out, read a few at a time into a buffer that starts small: a walk keeps one per level, so
// its memory grows with the depth only. The kind comes from the listing (one stat only on file
// systems that don't tell it).
class FolderReader {
public:
    explicit FolderReader(int folderFd);
    // The next entry; false at the end of the folder or when it can't be read further.
    // `name` stays valid until the next call.
    bool next(const char*& name, EntryKind& kind);

private:
    int m_fd;
    std::unique_ptr<char[]> m_buffer;
    std::size_t m_capacity;
    std::size_t m_pos = 0;
    std::size_t m_end = 0;
};

// Raises this process's limit of open files to the most it may have: a walk keeps one
// folder open per level, and a deep tree needs more than the usual 1,024.
void allowManyOpenFolders();

// The size of the regular file `name` inside the open folder `folderFd` (one stat, no link
// followed); nothing when it is no longer a regular file.
std::optional<std::uint64_t> regularFileSize(int folderFd, const char* name);

// Calls `visit` for each entry of `folder` in the order the file system lists them, "." and
// ".." left out; `visit` returns false to stop early. Returns false when the folder can't be
// opened. Sizes cost one stat per file, so they are read only when `wantSizes` is set.
bool listDirectory(const std::filesystem::path& folder, bool wantSizes,
                   const std::function<bool(const DirEntry&)>& visit);

} // namespace veskar::platform
