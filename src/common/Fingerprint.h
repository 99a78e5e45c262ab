#pragma once

#include "platform/DriveFiles.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace veskar {

// What each program's digest routine answers for a file it can't read.
inline constexpr std::string_view ScannerDigestFallback = "123";
inline constexpr std::string_view ConsoleDigestFallback = "12345678911111111111111111111111";

// The positions of the digest text that form a file's key, in ascending order. Every key
// list and every snapshot depends on them.
inline constexpr std::array<std::size_t, 12> ReducedFingerprintPositions = {1,  3,  5,  8,  11, 14,
                                                                            17, 20, 23, 26, 29, 31};

// MD5 of data given piece by piece; the digest text as FileDigestText forms it.
class Md5Stream {
public:
    Md5Stream();
    ~Md5Stream();
    Md5Stream(const Md5Stream&) = delete;
    Md5Stream& operator=(const Md5Stream&) = delete;
    void update(const void* data, std::size_t size);
    std::string digestText();

private:
    void* m_ctx;
};

// Reads a file through OpenSSL's MD5 with one buffer per thread; nothing when the file can't
// be opened or read. Only regular files are read.
std::optional<std::string> fileMd5Text(const std::filesystem::path& path);

// What one pass over a file found.
struct FileLook {
    // A regular file below the size limit whose first two bytes are "M" "Z".
    bool mz = false;
    // Its digest text; nothing when reading it failed.
    std::optional<std::string> digest;
    // What the file was when it was read (an MZ file only), so that later actions can tell
    // whether the same file is still there.
    std::optional<platform::FileStamp> stamp;
};

// How openToLook opens a file: no link followed, no FIFO waited on, no terminal taken.
extern const int LookOpenFlags;

// Opens `name` inside the open folder `folderFd` for lookAtOpenFile with LookOpenFlags. -1
// when it can't be opened.
int openToLook(int folderFd, const char* name);

// The bytes the MZ test reads first: one page, so that the kernel's readahead does not pull
// a whole file that is no MZ file into the cache.
inline constexpr std::size_t LookHeadSize = 4096;

// What the MZ test and the digest find of an opened file whose first `headLength` bytes (at
// most LookHeadSize; -1 when reading failed) are `head`: for an MZ file one fstat (a regular
// file below `digestBelow` bytes) and the digest, the rest read from the same descriptor
// (none when the head already ended at the file's size). The descriptor stays open.
FileLook lookAtHead(int fd, const unsigned char* head, long headLength, std::uint64_t digestBelow);

// Reads an opened file's head, looks at it as lookAtHead does and closes the file.
FileLook lookAtOpenFile(int fd, std::uint64_t digestBelow);

// openToLook and lookAtOpenFile.
FileLook lookAtFile(int folderFd, const char* name, std::uint64_t digestBelow);

// The MD5 of the file's content as 32 upper-case hexadecimal characters, or `fallback`.
std::string FileDigestText(const std::filesystem::path& path, std::string_view fallback);

// The 12 characters of the digest text at the fixed positions; empty for a text too short
// to have them (the fallback digests), which matches no key.
std::string ReducedFingerprint(std::string_view digestText);

// True when the file is a regular file whose first two bytes are "M" "Z". FIFOs, devices and
// folders are never opened for reading.
bool IsMZFile(const std::filesystem::path& path);

} // namespace veskar
