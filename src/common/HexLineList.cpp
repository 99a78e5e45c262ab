/*
 * Stores hexadecimal lines as their decoded bytes in one string of length-prefixed records, and
 * finds a line by jumping to the start of its group of 32 records and stepping over the rest.
 * Builder::add appends each record and notes where every 32nd one begins. finish moves both
 * buffers into a shared holder that the list's views point into, then empties the builder. view
 * wraps records held elsewhere, but only after checking that the stride starts fit them.
 */
#include "common/HexLineList.h"

#include "common/ListCipher.h"

namespace veskar {

namespace {

// Reads a record's length at `at`; false when the records end inside it.
bool readLength(std::string_view records, std::size_t& at, std::uint64_t& length) {
    length = 0;
    // Seven bits per byte, low bits first, while the high bit is set: the bytes 0xAC 0x02 give
    // 0x2C | 2 << 7 = 300.
    for (unsigned shift = 0; at < records.size() && shift < 64; shift += 7) {
        auto byte = static_cast<unsigned char>(records[at++]);
        length |= std::uint64_t{byte & 0x7Fu} << shift;
        if (!(byte & 0x80)) return true;
    }
    return false;
}

// The records and stride starts of a list built in memory.
struct BuiltRecords {
    std::string records;
    std::vector<std::uint64_t> strideStarts;
};

} // namespace

void HexLineList::Builder::add(std::string_view line) {
    if (m_lines % Stride == 0) m_strideStarts.push_back(m_records.size());
    // Same encoding readLength reads: 300 is written as 0xAC, then 0x02.
    std::uint64_t length = line.size() / 2;
    do {
        auto byte = static_cast<char>(length & 0x7F);
        length >>= 7;
        m_records.push_back(static_cast<char>(byte | (length ? 0x80 : 0)));
    } while (length);
    HexDecodeAppend(line, m_records);
    ++m_lines;
}

HexLineList HexLineList::Builder::finish() {
    // Only a list that grew past its reserve has much spare room worth a copy.
    if (m_records.capacity() - m_records.size() > m_records.size() / 4) m_records.shrink_to_fit();
    auto built = std::make_shared<BuiltRecords>(
        BuiltRecords{std::move(m_records), std::move(m_strideStarts)});
    HexLineList list;
    // The views are taken before the holder moves into m_owner; the strings live on the heap
    // inside the holder, so the views stay valid.
    list.m_records = built->records;
    list.m_strideStarts = built->strideStarts;
    list.m_lines = m_lines;
    list.m_owner = std::move(built);
    *this = Builder{};
    return list;
}

HexLineList::Parts HexLineList::parts() const {
    return Parts{m_lines, m_records, m_strideStarts};
}

std::optional<HexLineList> HexLineList::view(const Parts& parts,
                                             std::shared_ptr<const void> owner) {
    // A list of 65 lines needs (65 + 31) / 32 = 3 starts; an empty list needs none.
    if (parts.strideStarts.size() != (parts.lines + Stride - 1) / Stride) return std::nullopt;
    std::uint64_t previous = 0;
    for (std::uint64_t start : parts.strideStarts) {
        if (start < previous || start > parts.records.size()) return std::nullopt;
        previous = start;
    }
    HexLineList list;
    list.m_owner = std::move(owner);
    list.m_records = parts.records;
    list.m_strideStarts = parts.strideStarts;
    list.m_lines = static_cast<std::size_t>(parts.lines);
    return list;
}

std::string_view HexLineList::bytes(std::size_t index) const {
    // index must be below size(); index 70 starts at stride 2 and skips 6 records.
    std::size_t at = m_strideStarts[index / Stride];
    std::uint64_t length = 0;
    for (std::size_t skip = index % Stride; skip > 0; --skip) {
        // A length running past the records ends the walk with an empty answer.
        if (!readLength(m_records, at, length) || length > m_records.size() - at) return {};
        at += length;
    }
    if (!readLength(m_records, at, length)) return {};
    // substr clamps the count, so a short last record gives only the bytes that are there.
    return m_records.substr(at, length);
}

} // namespace veskar
