#pragma once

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
    bool regular = false; // a regular file that could be opened
    std::uint64_t size = 0;
    bool mz = false; // the first two bytes are "M" "Z"
    // For an MZ file below the size limit: the digest text, nothing when reading failed.
    std::optional<std::string> digest;
};

// Opens `name` inside the open folder `folderFd` (no link followed, no FIFO waited on) and
// reads it once: the size from one fstat, the MZ test from the first read and, for an MZ
// file below `digestBelow` bytes, the digest from the same descriptor. A file at or above
// the limit is not read at all. The first read takes 4 KiB, so that a cold file that is no
// MZ file does not pull its whole content into the cache.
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
