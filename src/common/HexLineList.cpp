#include "common/HexLineList.h"

#include "common/ListCipher.h"

namespace veskar {

namespace {

std::uint64_t readLength(std::string_view records, std::size_t& at) {
    std::uint64_t length = 0;
    for (unsigned shift = 0;; shift += 7) {
        auto byte = static_cast<unsigned char>(records[at++]);
        length |= std::uint64_t{byte & 0x7Fu} << shift;
        if (!(byte & 0x80)) return length;
    }
}

} // namespace

void HexLineList::Builder::add(std::string_view line) {
    HexLineList& list = m_list;
    if (list.m_lines % Stride == 0) list.m_strideStarts.push_back(list.m_records.size());
    std::uint64_t length = line.size() / 2;
    do {
        auto byte = static_cast<char>(length & 0x7F);
        length >>= 7;
        list.m_records.push_back(static_cast<char>(byte | (length ? 0x80 : 0)));
    } while (length);
    HexDecodeAppend(line, list.m_records);
    ++list.m_lines;
}

HexLineList HexLineList::Builder::finish() {
    // Only a list that grew past its reserve has much spare room worth a copy.
    if (m_list.m_records.capacity() - m_list.m_records.size() > m_list.m_records.size() / 4)
        m_list.m_records.shrink_to_fit();
    return std::move(m_list);
}

std::string_view HexLineList::bytes(std::size_t index) const {
    std::string_view records(m_records);
    std::size_t at = m_strideStarts[index / Stride];
    for (std::size_t skip = index % Stride; skip > 0; --skip) {
        std::uint64_t length = readLength(records, at);
        at += length;
    }
    std::uint64_t length = readLength(records, at);
    return records.substr(at, length);
}

} // namespace veskar
