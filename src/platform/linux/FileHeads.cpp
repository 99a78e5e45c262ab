#include "platform/FileHeads.h"

#include "platform/linux/SubmissionRing.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace veskar::platform {

bool readHeadsThroughRing = true;

namespace {

// Requests one ring holds: a batch of the folder walk fits.
constexpr unsigned RingEntries = 64;
// An fd or a length not yet answered.
constexpr int NotDone = -2;

struct ThreadRing {
    std::unique_ptr<SubmissionRing> ring;
    bool tried = false;
    bool lastUsed = false;
};

// Each thread hands over its own batches; a thread whose ring was refused never asks again.
ThreadRing& threadRing() {
    thread_local ThreadRing ring;
    return ring;
}

SubmissionRing* ringOfThisThread() {
    ThreadRing& t = threadRing();
    if (!readHeadsThroughRing) return nullptr;
    if (!t.tried) {
        t.tried = true;
        t.ring = SubmissionRing::create(RingEntries);
    }
    return t.ring.get();
}

std::uint64_t address(const void* p) {
    return reinterpret_cast<std::uintptr_t>(p);
}

// The reads start at the file's position (-1), as read() does, so that a FIFO or device
// that took the place of a listed file is read as before instead of refused.
constexpr std::uint64_t CurrentPosition = ~std::uint64_t{0};

bool openThroughRing(SubmissionRing& ring, std::span<FileHead> files, int openFlags) {
    for (std::size_t i = 0; i < files.size(); ++i) {
        io_uring_sqe* sqe = ring.queue();
        sqe->opcode = IORING_OP_OPENAT;
        sqe->fd = files[i].folderFd;
        sqe->addr = address(files[i].name);
        sqe->open_flags = static_cast<std::uint32_t>(openFlags);
        sqe->user_data = i;
    }
    return ring.submitAndWait(
        [&](std::uint64_t i, int result) { files[i].fd = result >= 0 ? result : -1; });
}

// A head the page cache doesn't hold yet (-EAGAIN) is left to readPendingHeads.
bool readThroughRing(SubmissionRing& ring, std::span<FileHead> files, std::size_t size) {
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (files[i].fd < 0) continue;
        io_uring_sqe* sqe = ring.queue();
        sqe->opcode = IORING_OP_READ;
        sqe->fd = files[i].fd;
        sqe->addr = address(files[i].bytes);
        sqe->len = static_cast<std::uint32_t>(size);
        sqe->off = CurrentPosition;
        sqe->user_data = i;
    }
    return ring.submitAndWait([&](std::uint64_t i, int result) {
        files[i].length = result >= 0 ? result : result == -EAGAIN ? NotDone : -1;
    });
}

void closeThroughRing(SubmissionRing& ring, std::span<FileHead> files) {
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (files[i].fd < 0) continue;
        io_uring_sqe* sqe = ring.queue();
        sqe->opcode = IORING_OP_CLOSE;
        sqe->fd = files[i].fd;
        sqe->user_data = i;
    }
    ring.submitAndWait([&](std::uint64_t i, int) { files[i].fd = -1; });
}

void openEach(std::span<FileHead> files, int openFlags) {
    for (FileHead& f : files)
        if (f.fd == NotDone) f.fd = ::openat(f.folderFd, f.name, openFlags);
}

// Reads each head that is in the page cache at once, without waiting; the rest is left to
// readPendingHeads.
void readCachedHeads(std::span<FileHead> files, std::size_t size) {
    bool tryCached = true;
    for (FileHead& f : files) {
        if (f.fd < 0 || f.length != NotDone || !tryCached) continue;
        iovec head{f.bytes, size};
        ssize_t n = ::preadv2(f.fd, &head, 1, -1, RWF_NOWAIT);
        if (n >= 0)
            f.length = n;
        else if (errno == EOPNOTSUPP)
            tryCached = false; // a file system that always waits: read as it comes
        else if (errno != EAGAIN && errno != EINTR)
            f.length = -1;
    }
}

// The heads still unread are all asked for before the first is waited on, so that on a
// cold cache their reads overlap.
void readPendingHeads(std::span<FileHead> files, std::size_t size) {
    for (FileHead& f : files)
        if (f.fd >= 0 && f.length == NotDone)
            ::posix_fadvise(f.fd, 0, static_cast<off_t>(size), POSIX_FADV_WILLNEED); // a hint
    for (FileHead& f : files) {
        if (f.fd < 0 || f.length != NotDone) continue;
        ssize_t n;
        do {
            n = ::read(f.fd, f.bytes, size);
        } while (n < 0 && errno == EINTR);
        f.length = n;
    }
}

void openAndReadPart(std::span<FileHead> files, std::size_t size, int openFlags) {
    for (FileHead& f : files) {
        f.fd = NotDone;
        f.length = NotDone;
    }
    SubmissionRing* ring = ringOfThisThread();
    bool throughRing = ring && openThroughRing(*ring, files, openFlags);
    openEach(files, openFlags); // those the ring did not take
    for (FileHead& f : files)
        if (f.fd < 0) f.fd = -1;
    if (!throughRing || !readThroughRing(*ring, files, size)) readCachedHeads(files, size);
    readPendingHeads(files, size);
    threadRing().lastUsed = throughRing;
}

} // namespace

void openAndReadHeads(std::span<FileHead> files, std::size_t size, int openFlags) {
    for (std::size_t start = 0; start < files.size(); start += RingEntries)
        openAndReadPart(
            files.subspan(start, std::min<std::size_t>(RingEntries, files.size() - start)), size,
            openFlags);
}

void closeHeads(std::span<FileHead> files) {
    SubmissionRing* ring = readHeadsThroughRing ? threadRing().ring.get() : nullptr;
    for (std::size_t start = 0; ring && start < files.size(); start += RingEntries)
        closeThroughRing(
            *ring, files.subspan(start, std::min<std::size_t>(RingEntries, files.size() - start)));
    for (FileHead& f : files)
        if (f.fd >= 0) {
            ::close(f.fd);
            f.fd = -1;
        }
}

bool lastHeadsThroughRing() {
    return threadRing().lastUsed;
}

} // namespace veskar::platform
