#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace veskar {

// A key list: each line is a file key of 12 hexadecimal digits, kept as a 48-bit number.
// Lookups ignore the letter case and answer the index of the last line equal to the key;
// lines that are not keys keep their index and match nothing.
//
// The keys are sorted into buckets by their top bits; an entry holds the remaining bits and
// the line index in 8 bytes, so a million keys take about 8 MB. Read-only once built, so
// any number of threads may look up at once. Copies share the arrays.
//
// The arrays may also live outside the table (a mapped file): `view` checks their shape and
// answers a table that reads them in place, kept alive by their owner.
class KeyTable {
public:
    class Builder {
    public:
        void reserve(std::size_t lines) { m_keys.reserve(lines); }
        void add(std::string_view line);
        KeyTable finish();

    private:
        std::vector<std::uint64_t> m_keys; // by line; NotAKey for the other lines
    };

    // The 48-bit number of a key text; nothing for text that is not 12 hexadecimal digits.
    static std::optional<std::uint64_t> parse(std::string_view text);

    std::size_t size() const { return m_lines; }
    bool empty() const { return m_lines == 0; }
    std::optional<std::size_t> find(std::string_view key) const;
    std::optional<std::size_t> find(std::uint64_t key) const;
    bool contains(std::string_view key) const { return find(key).has_value(); }

    // What a table is made of, for writing it out and viewing it again.
    struct Parts {
        std::uint64_t lines = 0;
        std::uint32_t bucketBits = 0;
        std::span<const std::uint32_t> bucketStarts; // 2^bits + 1 entries, or none when empty
        std::span<const std::uint64_t> entries; // (low key bits << 32) | line, sorted per bucket
    };
    Parts parts() const;
    // A table over arrays kept alive by `owner`; nothing when they don't have a table's shape
    // (bucket count, bucket starts ascending and within the entries).
    static std::optional<KeyTable> view(const Parts& parts, std::shared_ptr<const void> owner);

private:
    static constexpr std::uint64_t NotAKey = ~std::uint64_t{0};

    std::size_t m_lines = 0;
    unsigned m_bucketBits = 0;
    std::shared_ptr<const void> m_owner; // what the spans below point into
    std::span<const std::uint32_t> m_bucketStarts;
    std::span<const std::uint64_t> m_entries;
};

} // namespace veskar
