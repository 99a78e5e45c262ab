#pragma once

#include "common/Result.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

namespace veskar::scanner {

// Quarantine files are one zlib stream (level 9) of the file's content and nothing else;
// data moves in blocks of this size.
inline constexpr std::size_t QuarantineBlockSize = 16534;

// Compresses the rest of `source` into `target`; false when reading, compressing or writing
// failed.
bool CompressStream(std::istream& source, std::ostream& target);

// Expands a zlib stream into `sink` block by block; the expanded size, or -1 when the data is
// damaged or the sink refused.
std::int64_t expandStream(std::istream& source,
                          const std::function<bool(const char*, std::size_t)>& sink);
// Expands into `target`; the expanded size, or -1 on failure.
std::int64_t DecompressStream(std::istream& source, std::ostream& target);

// What a quarantined file was: its size and the digest text of its content.
struct OriginalIdentity {
    std::int64_t size = 0;
    std::string digest;
};
std::optional<OriginalIdentity> identityOf(const std::filesystem::path& file);

// Descriptor forms, for files reached without following links: a source is read from its
// start; the target is the file `name` of the open folder `folderFd`, replaced as below.
std::optional<OriginalIdentity> identityOfOpenFile(int fd);
Result<void> compressInto(int sourceFd, int folderFd, const std::string& name);
Result<void> expandInto(int sourceFd, int folderFd, const std::string& name,
                        const std::optional<OriginalIdentity>& expected, std::string_view shown);
bool quarantineCopyMatches(const OriginalIdentity& original, int copyFd);

// File forms. The target is written to a unique temporary file beside it, synced and renamed
// into place once complete, so a failure never leaves a cut-off file and never touches
// another file of that folder.
Result<void> CompressFile(const std::filesystem::path& source, const std::filesystem::path& target);
// Expands a quarantine file; with `expected`, only content of exactly that size and digest
// takes the target's place.
Result<void> DecompressFile(const std::filesystem::path& source,
                            const std::filesystem::path& target,
                            const std::optional<OriginalIdentity>& expected = std::nullopt);

// True when the quarantine file expands to exactly the size and digest of the original.
bool quarantineCopyMatches(const OriginalIdentity& original,
                           const std::filesystem::path& quarantineFile);
bool quarantineCopyMatches(const std::filesystem::path& original,
                           const std::filesystem::path& quarantineFile);

} // namespace veskar::scanner
