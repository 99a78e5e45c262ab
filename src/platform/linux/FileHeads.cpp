#include "platform/FileHeads.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>

namespace veskar::platform {

namespace {

// A length not yet read.
constexpr long NotRead = -2;

// Reads each head that is in the page cache at once, without waiting (RWF_NOWAIT); the rest
// is left NotRead. Reading from the file's position, as read() does, also serves a FIFO or a
// device that took the place of a listed file.
void readCachedHeads(std::span<FileHead> files, std::size_t size) {
    for (FileHead& f : files) {
        if (f.fd < 0) continue;
        iovec head{f.bytes, size};
        ssize_t n = ::preadv2(f.fd, &head, 1, -1, RWF_NOWAIT);
        if (n >= 0) {
            f.length = n;
        } else if (errno == EOPNOTSUPP) {
            return; // a file system that can't answer without waiting: read as it comes
        } else if (errno != EAGAIN && errno != EINTR) {
            f.length = -1;
        }
    }
}

// The heads still unread are all asked for before the first is waited on.
void readPendingHeads(std::span<FileHead> files, std::size_t size) {
    for (const FileHead& f : files)
        if (f.fd >= 0 && f.length == NotRead)
            ::posix_fadvise(f.fd, 0, static_cast<off_t>(size), POSIX_FADV_WILLNEED); // a hint
    for (FileHead& f : files) {
        if (f.fd < 0 || f.length != NotRead) continue;
        ssize_t n;
        do {
            n = ::read(f.fd, f.bytes, size);
        } while (n < 0 && errno == EINTR);
        f.length = n;
    }
}

} // namespace

void openAndReadHeads(std::span<FileHead> files, std::size_t size, int openFlags) {
    for (FileHead& f : files) {
        f.fd = ::openat(f.folderFd, f.name, openFlags);
        f.length = f.fd >= 0 ? NotRead : -1;
    }
    readCachedHeads(files, size);
    readPendingHeads(files, size);
}

void closeHeads(std::span<FileHead> files) {
    for (FileHead& f : files)
        if (f.fd >= 0) {
            ::close(f.fd);
            f.fd = -1;
        }
}

} // namespace veskar::platform
