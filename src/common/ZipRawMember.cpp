/*
 * Reads ZIP members straight from a file descriptor, without libzip. findRawMembers finds the end
 * record in the file's tail and walks the central directory. For each entry it reads the local
 * header to learn where the data starts, giving one optional place per entry. readRawMember
 * deciphers a member with the traditional PKWARE cipher when it is encrypted, then inflates raw
 * deflate or passes stored bytes through, handing the output to a callback. It succeeds only when
 * the length and the CRC match the directory. Per-thread buffers are reused across calls.
 */
#include "common/ZipRawMember.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>
#include <string>

namespace veskar {

namespace {

// ZIP record signatures as le32 reads them from the file.
constexpr std::uint32_t EndSignature = 0x06054b50;
constexpr std::uint32_t EntrySignature = 0x02014b50;
constexpr std::uint32_t LocalSignature = 0x04034b50;
// Fixed parts of the end record, a central directory entry and a local header, each followed by
// variable-length fields; an encrypted member's data begins with a 12-byte cipher header.
constexpr std::size_t EndRecordSize = 22;
constexpr std::size_t EntrySize = 46;
constexpr std::size_t LocalHeaderSize = 30;
constexpr std::size_t CipherHeaderSize = 12;
constexpr std::size_t PieceSize = 256 * 1024;

// ZIP stores multi-byte fields little-endian, low byte first.
std::uint16_t le16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
std::uint32_t le32(const unsigned char* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
}

// pread leaves the descriptor's file position alone; short reads carry on, EINTR retries, and end
// of file or any other error gives false.
bool readAt(int fd, std::uint64_t offset, unsigned char* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::pread(fd, data, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
    return true;
}

// The traditional PKWARE stream cipher, with a CRC table.
class PkwareCipher {
public:
    // Every password byte stirs the keys before any data is deciphered.
    explicit PkwareCipher(std::string_view password) {
        for (char c : password)
            update(static_cast<std::uint8_t>(c));
    }
    // Each update takes the deciphered byte, so a member must be deciphered in file order from its
    // header on, without skipping.
    void decipher(unsigned char* data, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i) {
            std::uint32_t t = (m_keys[2] | 2) & 0xFFFF;
            data[i] = static_cast<unsigned char>(data[i] ^ ((t * (t ^ 1)) >> 8));
            update(data[i]);
        }
    }

private:
    // The usual CRC-32 table, built at compile time.
    static constexpr std::array<std::uint32_t, 256> Crc = [] {
        std::array<std::uint32_t, 256> table{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[n] = c;
        }
        return table;
    }();
    void update(std::uint8_t b) {
        m_keys[0] = Crc[(m_keys[0] ^ b) & 0xFF] ^ (m_keys[0] >> 8);
        m_keys[1] = (m_keys[1] + (m_keys[0] & 0xFF)) * 134775813u + 1;
        m_keys[2] = Crc[(m_keys[2] ^ (m_keys[1] >> 24)) & 0xFF] ^ (m_keys[2] >> 8);
    }
    std::uint32_t m_keys[3] = {0x12345678u, 0x23456789u, 0x34567890u};
};

// Ends the inflate state and frees the stream, so every exit after inflateInit2 releases both.
struct InflateEnd {
    void operator()(z_stream* z) const {
        inflateEnd(z);
        delete z;
    }
};

std::optional<RawMemberPlace> placeOf(int fd, std::uint64_t fileSize, const unsigned char* e) {
    RawMemberPlace place;
    place.flags = le16(e + 8);
    place.method = le16(e + 10);
    place.modTime = le16(e + 12);
    place.crc = le32(e + 16);
    std::uint32_t compressed = le32(e + 20), size = le32(e + 24), local = le32(e + 42);
    // An all-ones field means the real value is in a ZIP64 extra field, which is not read here, so
    // the entry gets no place.
    if (compressed == 0xFFFFFFFFu || size == 0xFFFFFFFFu || local == 0xFFFFFFFFu)
        return std::nullopt; // ZIP64
    place.compressedSize = compressed;
    place.size = size;
    unsigned char header[LocalHeaderSize];
    if (std::uint64_t{local} + LocalHeaderSize > fileSize ||
        !readAt(fd, local, header, sizeof header) || le32(header) != LocalSignature)
        return std::nullopt;
    // The data follows the local header's own name and extra fields, whose lengths may differ from
    // the central entry's; that is why the local header is read.
    place.dataOffset =
        std::uint64_t{local} + LocalHeaderSize + le16(header + 26) + le16(header + 28);
    // Data reaching past the end of the file gives no place, and so does an encrypted member too
    // short for its cipher header.
    if (place.dataOffset + place.compressedSize > fileSize) return std::nullopt;
    if (place.encrypted() && place.compressedSize < CipherHeaderSize) return std::nullopt;
    return place;
}

} // namespace

std::vector<std::optional<RawMemberPlace>> findRawMembers(int fd) {
    struct stat st {};
    // A file shorter than an end record has no directory, and an empty list sends every member to
    // libzip.
    if (::fstat(fd, &st) != 0 || st.st_size < static_cast<off_t>(EndRecordSize)) return {};
    const auto fileSize = static_cast<std::uint64_t>(st.st_size);
    // The end record sits in the last 22 bytes plus a comment of up to 65,535.
    std::size_t tailSize =
        static_cast<std::size_t>(std::min<std::uint64_t>(fileSize, EndRecordSize + 65535));
    std::vector<unsigned char> tail(tailSize);
    if (!readAt(fd, fileSize - tailSize, tail.data(), tailSize)) return {};
    // The loop decrements first, so the scan begins at tailSize - 22, the last place an end record
    // can start, and walks back through a possible comment.
    std::size_t at = tailSize - EndRecordSize + 1;
    do {
        --at;
    } while (at > 0 && le32(&tail[at]) != EndSignature);
    // At 0 the loop stops without testing, so this check decides whether the earliest position
    // holds the record.
    if (le32(&tail[at]) != EndSignature) return {};
    std::uint16_t count = le16(&tail[at + 10]);
    std::uint32_t directorySize = le32(&tail[at + 12]), directoryOffset = le32(&tail[at + 16]);
    // All-ones count, size or offset mark a ZIP64 archive; that, or a directory past the end,
    // gives an empty list.
    if (count == 0xFFFF || directorySize == 0xFFFFFFFFu || directoryOffset == 0xFFFFFFFFu ||
        std::uint64_t{directoryOffset} + directorySize > fileSize)
        return {};
    std::vector<unsigned char> directory(directorySize);
    if (!readAt(fd, directoryOffset, directory.data(), directorySize)) return {};
    std::vector<std::optional<RawMemberPlace>> places;
    std::size_t pos = 0;
    for (std::uint16_t i = 0; i < count; ++i) {
        // A truncated or misaligned entry drops the whole list rather than returning places that
        // may be wrongly numbered.
        if (pos + EntrySize > directory.size() || le32(&directory[pos]) != EntrySignature)
            return {};
        const unsigned char* e = &directory[pos];
        places.push_back(placeOf(fd, fileSize, e));
        // Each entry is followed by its name, extra field and comment, whose lengths are at 28, 30
        // and 32.
        pos += EntrySize + le16(e + 28) + le16(e + 30) + le16(e + 32);
    }
    return places;
}

bool readRawMember(int fd, const RawMemberPlace& place, std::string_view password,
                   const std::function<bool(const unsigned char*, std::size_t)>& give) {
    if (!place.readable()) return false;
    thread_local std::unique_ptr<unsigned char[]> in(new unsigned char[PieceSize]);
    thread_local std::unique_ptr<unsigned char[]> out(new unsigned char[PieceSize]);
    // left counts the stored bytes still to read, including the cipher header of an encrypted
    // member.
    std::uint64_t offset = place.dataOffset, left = place.compressedSize;
    std::optional<PkwareCipher> cipher;
    if (place.encrypted()) {
        cipher.emplace(password);
        unsigned char header[CipherHeaderSize];
        if (!readAt(fd, offset, header, sizeof header)) return false;
        cipher->decipher(header, sizeof header);
        // The header's last byte repeats the CRC's high byte, or with a trailing data
        // descriptor the time's: a wrong password shows here 255 times in 256.
        auto check =
            static_cast<unsigned char>(place.flags & 8 ? place.modTime >> 8 : place.crc >> 24);
        if (header[CipherHeaderSize - 1] != check) return false;
        offset += CipherHeaderSize;
        // placeOf refuses encrypted members shorter than the header, so for the places it builds
        // this cannot wrap.
        left -= CipherHeaderSize;
    }
    const bool deflated = place.method == 8;
    std::unique_ptr<z_stream, InflateEnd> z;
    if (deflated) {
        auto* stream = new z_stream{};
        // Negative window bits select raw deflate without a zlib header, which is how ZIP stores
        // it.
        if (inflateInit2(stream, -MAX_WBITS) != Z_OK) {
            delete stream;
            return false;
        }
        z.reset(stream);
    }
    std::uint64_t produced = 0;
    uLong crc = crc32(0, nullptr, 0);
    auto deliver = [&](const unsigned char* data, std::size_t size) {
        crc = crc32_z(crc, data, size);
        produced += size;
        // Output beyond the declared size ends the read before give sees it; the CRC covers every
        // byte delivered.
        return produced <= place.size && give(data, size);
    };
    // Stored data has no end marker, so it counts as ended from the start and is read until left
    // is 0; deflated data ends only at Z_STREAM_END.
    bool ended = !deflated;
    // A deflate stream that ends before the stored bytes run out stops reading there.
    while (left > 0 && !(deflated && ended)) {
        auto size = static_cast<std::size_t>(std::min<std::uint64_t>(left, PieceSize));
        if (!readAt(fd, offset, in.get(), size)) return false;
        offset += size;
        left -= size;
        if (cipher) cipher->decipher(in.get(), size);
        if (!deflated) {
            if (!deliver(in.get(), size)) return false;
            continue;
        }
        z->next_in = in.get();
        z->avail_in = static_cast<uInt>(size);
        // Until this input is used up and zlib holds no more output for us.
        do {
            z->next_out = out.get();
            z->avail_out = static_cast<uInt>(PieceSize);
            int r = inflate(z.get(), Z_NO_FLUSH);
            std::size_t got = PieceSize - z->avail_out;
            if (r == Z_BUF_ERROR && got == 0) break; // wants more input
            if (r != Z_OK && r != Z_STREAM_END) return false;
            if (got > 0 && !deliver(out.get(), got)) return false;
            ended = r == Z_STREAM_END;
        } while (!ended && (z->avail_in > 0 || z->avail_out == 0));
    }
    // All three must hold: the data ended, exactly the declared size came out and the CRC matches;
    // a deflate stream cut short leaves ended false.
    return ended && produced == place.size && crc == place.crc;
}

} // namespace veskar
