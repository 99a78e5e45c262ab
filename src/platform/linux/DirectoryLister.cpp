/*
 * Lists folders through raw descriptors. OpenFolder opens a folder and closes it when its last
 * shared owner goes. FolderReader reads getdents64 records from that descriptor into its own
 * buffer, skips "." and "..", and asks fstatat for the kind when a record doesn't carry it.
 * listDirectory ties the two together: it can stat regular files for their sizes, and it stops
 * when the visitor returns false. allowManyOpenFolders lifts the open-file limit so a walk can
 * keep one folder open per level.
 */
#include "platform/DirectoryLister.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace veskar::platform {

namespace {

// Callers stat without following links, so a link comes back as Other here, as do devices, FIFOs
// and sockets.
EntryKind kindOfMode(mode_t mode) {
    if (S_ISDIR(mode)) return EntryKind::Directory;
    if (S_ISREG(mode)) return EntryKind::Regular;
    return EntryKind::Other;
}

// DT_LNK and DT_UNKNOWN both give Other, so callers must deal with DT_UNKNOWN before calling this.
EntryKind kindOfType(unsigned char type) {
    switch (type) {
    case DT_DIR:
        return EntryKind::Directory;
    case DT_REG:
        return EntryKind::Regular;
    default:
        return EntryKind::Other;
    }
}

} // namespace

std::shared_ptr<OpenFolder> OpenFolder::open(int parent, const char* name) {
    // Below a parent folder, O_NOFOLLOW refuses a link as the last name, so a walk is never led
    // out of its tree. A path given from the working directory may still end in a link.
    int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (parent == AtCwd ? 0 : O_NOFOLLOW);
    int fd = ::openat(parent, name, flags);
    // The shared_ptr is never built on failure, so errno still holds openat's code.
    if (fd < 0) return nullptr;
    return std::shared_ptr<OpenFolder>(new OpenFolder(fd));
}

// The OpenFolder takes ownership and closes fd. A negative fd gives null and closes nothing.
std::shared_ptr<OpenFolder> OpenFolder::adopt(int fd) {
    if (fd < 0) return nullptr;
    return std::shared_ptr<OpenFolder>(new OpenFolder(fd));
}

OpenFolder::~OpenFolder() {
    ::close(m_fd);
}

namespace {
// A walk keeps a reader per level: it starts small, for the many folders of few entries,
// and grows with each refill up to what a large folder wants.
constexpr std::size_t FirstBufferSize = 1024;
constexpr std::size_t LargestBufferSize = 32768;
} // namespace

FolderReader::FolderReader(int folderFd)
    : m_fd(folderFd), m_buffer(new char[FirstBufferSize]), m_capacity(FirstBufferSize) {}

// The returned name points into m_buffer, so it is only valid until the next call, which may
// refill or reallocate the buffer.
bool FolderReader::next(const char*& name, EntryKind& kind) {
    for (;;) {
        if (m_pos >= m_end) {
            // The buffer grows only after a first fill, so a folder read in one call keeps 1024
            // bytes. Otherwise it goes 1024, 2048, …, 32768 over five refills, then stays. Every
            // byte was consumed before the reset.
            if (m_end > 0 && m_capacity < LargestBufferSize) {
                m_capacity *= 2;
                m_buffer.reset(new char[m_capacity]);
            }
            ssize_t n = ::getdents64(m_fd, m_buffer.get(), m_capacity);
            if (n <= 0) return false; // the end, or an error: the rest can't be listed
            m_pos = 0;
            m_end = static_cast<std::size_t>(n);
        }
        auto* d = reinterpret_cast<dirent64*>(m_buffer.get() + m_pos);
        // Records vary in length; d_reclen is the step to the next one.
        m_pos += d->d_reclen;
        if (std::strcmp(d->d_name, ".") == 0 || std::strcmp(d->d_name, "..") == 0) continue;
        name = d->d_name;
        // Some file systems leave d_type unset. A stat that doesn't follow links gives the entry's
        // own kind.
        if (d->d_type == DT_UNKNOWN) {
            struct stat st {};
            kind = ::fstatat(m_fd, d->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0
                       ? kindOfMode(st.st_mode)
                       : EntryKind::Other; // vanished while listed
        } else {
            kind = kindOfType(d->d_type);
        }
        return true;
    }
}

// The soft limit is raised to the hard one, and only when it is lower.
void allowManyOpenFolders() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        // Not raised: a very deep tree is then walked as far as the usual limit allows.
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// Nothing comes back for a missing entry, a link or a folder: only a regular file reports a size.
std::optional<std::uint64_t> regularFileSize(int folderFd, const char* name) {
    struct stat st {};
    if (::fstatat(folderFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return static_cast<std::uint64_t>(st.st_size);
}

// The folder is opened from the working directory, so a trailing link is followed. False means
// only that it couldn't be opened; a read error mid-listing just ends the visits. entry is reused,
// so the visitor must copy what it keeps.
bool listDirectory(const std::filesystem::path& folder, bool wantSizes,
                   const std::function<bool(const DirEntry&)>& visit) {
    auto open = OpenFolder::open(OpenFolder::AtCwd, folder.c_str());
    if (!open) return false;
    FolderReader reader(open->fd());
    DirEntry entry;
    const char* name = nullptr;
    while (reader.next(name, entry.kind)) {
        entry.name.assign(name);
        entry.size = 0;
        // The entry may have changed since it was listed. A file swapped for a folder is reported
        // as Directory with size 0.
        if (wantSizes && entry.kind == EntryKind::Regular) {
            struct stat st {};
            if (::fstatat(open->fd(), name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                entry.kind = EntryKind::Other; // vanished while listed
            else if (!S_ISREG(st.st_mode))
                entry.kind = kindOfMode(st.st_mode);
            else
                entry.size = static_cast<std::uint64_t>(st.st_size);
        }
        if (!visit(entry)) break;
    }
    return true;
}

} // namespace veskar::platform
