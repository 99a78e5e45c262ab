#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace veskar {

// A list of hexadecimal lines (encoded threat names) kept as the bytes their text stands
// for, as HexDecode reads it: about half the size of the text. A record is its length
// (7 bits a byte, low bits first) and its bytes; the start of every 32nd record is kept, so
// finding a line steps over at most 31 others. Read-only once built.
class HexLineList {
public:
    class Builder;

    std::size_t size() const { return m_lines; }
    bool empty() const { return m_lines == 0; }
    // HexDecode of line `index`.
    std::string_view bytes(std::size_t index) const;

private:
    static constexpr std::size_t Stride = 32;

    std::string m_records;
    std::vector<std::uint64_t> m_strideStarts;
    std::size_t m_lines = 0;
};

class HexLineList::Builder {
public:
    void reserveBytes(std::size_t bytes) { m_list.m_records.reserve(bytes); }
    void add(std::string_view line);
    HexLineList finish();

private:
    HexLineList m_list;
};

} // namespace veskar
