#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace veskar {

// A list of hexadecimal lines (encoded threat names) kept as the bytes their text stands
// for, as HexDecode reads it: about half the size of the text. A record is its length
// (7 bits a byte, low bits first) and its bytes; the start of every 32nd record is kept, so
// finding a line steps over at most 31 others. Read-only once built; copies share the
// records. Like KeyTable, it can also read records that live elsewhere (a mapped file).
class HexLineList {
public:
    class Builder;

    std::size_t size() const { return m_lines; }
    bool empty() const { return m_lines == 0; }
    // HexDecode of line `index`; records that end early give what is there.
    std::string_view bytes(std::size_t index) const;

    // What a list is made of, for writing it out and viewing it again.
    struct Parts {
        std::uint64_t lines = 0;
        std::string_view records;
        std::span<const std::uint64_t> strideStarts; // one for every 32nd record
    };
    Parts parts() const;
    // A list over records kept alive by `owner`; nothing when the starts don't fit them.
    static std::optional<HexLineList> view(const Parts& parts, std::shared_ptr<const void> owner);

private:
    static constexpr std::size_t Stride = 32;

    std::shared_ptr<const void> m_owner; // what the views below point into
    std::string_view m_records;
    std::span<const std::uint64_t> m_strideStarts;
    std::size_t m_lines = 0;
};

class HexLineList::Builder {
public:
    void reserveBytes(std::size_t bytes) { m_records.reserve(bytes); }
    void add(std::string_view line);
    HexLineList finish();

private:
    std::string m_records;
    std::vector<std::uint64_t> m_strideStarts;
    std::size_t m_lines = 0;
};

} // namespace veskar
