#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veskar {

// A list of lines with a hash index. Lookups ignore ASCII letter case and answer the index
// of the last equal line. The lines stay in one flat buffer with a 4-byte start per line, so
// a million keys cost a few bytes each beyond their text. The index is built on the first
// lookup (or by buildIndex); lookups may then run on several threads at once.
class KeyedSet {
public:
    KeyedSet() = default;
    KeyedSet(KeyedSet&&) noexcept = default;
    KeyedSet& operator=(KeyedSet&&) noexcept = default;

    void add(std::string_view line);
    // Adds every line of `text` (CR LF, CR or LF end a line).
    void addLinesOf(std::string_view text);
    // The same, taking over the buffer instead of copying it.
    void adoptLines(std::string text);
    void buildIndex() const;
    void clear();

    std::size_t size() const { return m_starts.size(); }
    bool empty() const { return m_starts.empty(); }
    std::string_view line(std::size_t index) const;
    std::optional<std::size_t> find(std::string_view text) const;
    bool contains(std::string_view text) const { return find(text).has_value(); }

private:
    static std::uint64_t hashOf(std::string_view text);
    void indexLine(std::uint32_t line) const;
    void rebuild(std::size_t slotCount) const;

    std::string m_text; // each line followed by its line end
    std::vector<std::uint32_t> m_starts;
    // Open addressing; a slot holds line index + 1 (0 when empty) and the line's hash, so
    // that most probes never touch the text.
    struct Slot {
        std::uint32_t line;
        std::uint32_t hash;
    };
    mutable std::vector<Slot> m_slots;
    mutable bool m_indexed = false;
    mutable std::unique_ptr<std::once_flag> m_indexOnce = std::make_unique<std::once_flag>();
};

} // namespace veskar
