#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace veskar {

// Where a member's data lies in a ZIP archive and how it is stored, as its central
// directory entry and local header say.
struct RawMemberPlace {
    std::uint64_t dataOffset = 0;
    std::uint64_t compressedSize = 0; // with the 12-byte cipher header of an encrypted member
    std::uint64_t size = 0;
    std::uint32_t crc = 0;
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint16_t modTime = 0;

    bool encrypted() const { return flags & 1; }
    // Stored or deflated, unencrypted or with the traditional PKWARE cipher.
    bool readable() const { return (method == 0 || method == 8) && !(flags & 0x40); }
};

// The members of the archive open as `fd`, in central directory order; a member left out
// (nothing) when its entry is out of range or uses ZIP64. Empty when the archive's end
// record can't be found or the archive is ZIP64.
std::vector<std::optional<RawMemberPlace>> findRawMembers(int fd);

// Reads a member's text straight from the archive: deciphers it with `password`, inflates
// it and checks its size and CRC; `give` gets the text piece by piece and returns false to
// stop. False when the password is wrong, the data is damaged or `give` stopped.
// libzip's own cipher feeds zlib's crc32 one byte at a time; this one is several times
// faster, which is most of a large list's load.
bool readRawMember(int fd, const RawMemberPlace& place, std::string_view password,
                   const std::function<bool(const unsigned char*, std::size_t)>& give);

} // namespace veskar
