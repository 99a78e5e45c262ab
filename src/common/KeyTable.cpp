#include "common/KeyTable.h"

#include <algorithm>
#include <array>
#include <bit>
#include <stdexcept>

namespace veskar {

namespace {

constexpr unsigned KeyBits = 48;
// At least 16 bucket bits, so that the bits left in an entry fit 32.
constexpr unsigned MinBucketBits = KeyBits - 32;
constexpr unsigned MaxBucketBits = 26;
constexpr std::size_t KeysPerBucket = 16;

// The value of each hexadecimal digit, either case; 0xFF for every other byte.
constexpr std::array<std::uint8_t, 256> HexValues = [] {
    std::array<std::uint8_t, 256> values{};
    values.fill(0xFF);
    for (int d = 0; d < 10; ++d)
        values['0' + d] = static_cast<std::uint8_t>(d);
    for (int d = 0; d < 6; ++d) {
        values['a' + d] = static_cast<std::uint8_t>(10 + d);
        values['A' + d] = static_cast<std::uint8_t>(10 + d);
    }
    return values;
}();

} // namespace

std::optional<std::uint64_t> KeyTable::parse(std::string_view text) {
    if (text.size() != KeyBits / 4) return std::nullopt;
    std::uint64_t key = 0;
    std::uint8_t seen = 0; // any 0xFF makes it 0xFF
    for (char c : text) {
        std::uint8_t v = HexValues[static_cast<unsigned char>(c)];
        seen |= v;
        key = key << 4 | (v & 0xFu);
    }
    if (seen == 0xFF) return std::nullopt;
    return key;
}

void KeyTable::Builder::add(std::string_view line) {
    // Line indices are kept in 32 bits.
    if (m_keys.size() == 0xFFFFFFFFu) throw std::length_error("a key list of 2^32 lines");
    m_keys.push_back(parse(line).value_or(NotAKey));
}

namespace {

// The arrays of a table built in memory.
struct BuiltArrays {
    std::vector<std::uint32_t> bucketStarts;
    std::vector<std::uint64_t> entries;
};

} // namespace

KeyTable KeyTable::Builder::finish() {
    KeyTable table;
    table.m_lines = m_keys.size();
    std::size_t wanted = std::bit_ceil(std::max<std::size_t>(m_keys.size() / KeysPerBucket, 1));
    table.m_bucketBits = std::clamp<unsigned>(static_cast<unsigned>(std::countr_zero(wanted)),
                                              MinBucketBits, MaxBucketBits);
    const unsigned shift = KeyBits - table.m_bucketBits;
    const std::uint64_t lowMask = (std::uint64_t{1} << shift) - 1;

    // Counting sort into the buckets (lines ascend within each), then each bucket by its
    // low bits: equal keys end up side by side, the last line last.
    std::vector<std::uint32_t> starts((std::size_t{1} << table.m_bucketBits) + 1, 0);
    std::size_t keyCount = 0;
    for (std::uint64_t key : m_keys)
        if (key != NotAKey) {
            ++starts[(key >> shift) + 1];
            ++keyCount;
        }
    for (std::size_t b = 1; b < starts.size(); ++b)
        starts[b] += starts[b - 1];
    std::vector<std::uint64_t> entries(keyCount);
    {
        std::vector<std::uint32_t> next(starts.begin(), starts.end() - 1);
        for (std::size_t line = 0; line < m_keys.size(); ++line) {
            std::uint64_t key = m_keys[line];
            if (key == NotAKey) continue;
            entries[next[key >> shift]++] = (key & lowMask) << 32 | line;
        }
    }
    m_keys = {};
    for (std::size_t b = 0; b + 1 < starts.size(); ++b)
        std::sort(entries.begin() + starts[b], entries.begin() + starts[b + 1]);
    auto arrays = std::make_shared<BuiltArrays>(BuiltArrays{std::move(starts), std::move(entries)});
    table.m_bucketStarts = arrays->bucketStarts;
    table.m_entries = arrays->entries;
    table.m_owner = std::move(arrays);
    return table;
}

KeyTable::Parts KeyTable::parts() const {
    return Parts{m_lines, m_bucketBits, m_bucketStarts, m_entries};
}

std::optional<KeyTable> KeyTable::view(const Parts& parts, std::shared_ptr<const void> owner) {
    if (parts.lines > 0xFFFFFFFFu || parts.entries.size() > parts.lines) return std::nullopt;
    KeyTable table;
    table.m_lines = static_cast<std::size_t>(parts.lines);
    if (parts.bucketStarts.empty()) {
        // A table that never held keys (a list that could not be read).
        if (!parts.entries.empty() || parts.bucketBits != 0) return std::nullopt;
        return table;
    }
    if (parts.bucketBits < MinBucketBits || parts.bucketBits > MaxBucketBits ||
        parts.bucketStarts.size() != (std::size_t{1} << parts.bucketBits) + 1 ||
        parts.bucketStarts.front() != 0 || parts.bucketStarts.back() != parts.entries.size())
        return std::nullopt;
    for (std::size_t b = 1; b < parts.bucketStarts.size(); ++b)
        if (parts.bucketStarts[b] < parts.bucketStarts[b - 1]) return std::nullopt;
    table.m_bucketBits = parts.bucketBits;
    table.m_bucketStarts = parts.bucketStarts;
    table.m_entries = parts.entries;
    table.m_owner = std::move(owner);
    return table;
}

std::optional<std::size_t> KeyTable::find(std::string_view key) const {
    auto number = parse(key);
    if (!number) return std::nullopt;
    return find(*number);
}

std::optional<std::size_t> KeyTable::find(std::uint64_t key) const {
    if (m_entries.empty() || key >> KeyBits) return std::nullopt;
    const unsigned shift = KeyBits - m_bucketBits;
    std::size_t bucket = key >> shift;
    std::uint64_t low = key & ((std::uint64_t{1} << shift) - 1);
    auto first = m_entries.begin() + m_bucketStarts[bucket];
    auto last = m_entries.begin() + m_bucketStarts[bucket + 1];
    // The last entry with these low bits: just before the first with greater ones.
    auto after = std::upper_bound(first, last, low << 32 | 0xFFFFFFFFu);
    if (after == first || (*(after - 1) >> 32) != low) return std::nullopt;
    return static_cast<std::size_t>(*(after - 1) & 0xFFFFFFFFu);
}

} // namespace veskar
