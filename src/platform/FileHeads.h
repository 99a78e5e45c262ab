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

// Opens every file of the batch relative to its folder with `openFlags` and reads up to
// `size` bytes from its start, the file's position left after them. A head the page cache
// holds is read without waiting, in one call; the heads it doesn't hold are all asked for
// before the first of them is waited on, so that on a cold cache their reads overlap (the
// call that found one missing costs little beside waiting for the disk).
void openAndReadHeads(std::span<FileHead> files, std::size_t size, int openFlags);

// Closes the batch's open files.
void closeHeads(std::span<FileHead> files);

} // namespace veskar::platform
