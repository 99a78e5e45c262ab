#pragma once

#include <cstddef>
#include <span>

namespace veskar::platform {

// One file of a batch whose first bytes are read: where it is, and what came of it.
struct FileHead {
    int folderFd = -1;
    const char* name = nullptr;
    unsigned char* bytes = nullptr; // room for the head
    int fd = -1;                    // the open file; -1 when it could not be opened
    long length = -1;               // bytes of the head read; -1 when reading failed
};

// Whether batches are handed to the kernel's submission ring where it offers one; the
// call-by-call way alone is what kernels without it get (tests switch it off to run both).
extern bool readHeadsThroughRing;

// Opens every file of the batch relative to its folder with `openFlags` and reads up to
// `size` bytes from its start. Through the submission ring a whole batch costs a few system
// calls; without it each file costs its own, and a head not yet in the page cache is asked
// for (all of the batch's at once) before any of them is waited on.
void openAndReadHeads(std::span<FileHead> files, std::size_t size, int openFlags);

// Closes the batch's open files.
void closeHeads(std::span<FileHead> files);

// True when this thread's last batch went through the submission ring.
bool lastHeadsThroughRing();

} // namespace veskar::platform
