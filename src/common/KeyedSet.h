#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veskar {

// A list of lines with a hash index. Lookups ignore ASCII letter case and answer the index
// of the last equal line. Lines are kept in one flat buffer, so a million keys cost a few
// dozen bytes each rather than a heap string each.
class KeyedSet {
public:
    void reserve(std::size_t lines, std::size_t bytes);
    void add(std::string_view line);
    // Adds every line of `text` (CR LF, CR or LF end a line).
    void addLinesOf(std::string_view text);
    void clear();

    std::size_t size() const { return m_ends.size(); }
    bool empty() const { return m_ends.empty(); }
    std::string_view line(std::size_t index) const;
    std::optional<std::size_t> find(std::string_view text) const;
    bool contains(std::string_view text) const { return find(text).has_value(); }

private:
    static std::uint64_t hashOf(std::string_view text);
    void grow();
    void index(std::uint32_t line);

    std::string m_text;
    std::vector<std::uint32_t> m_ends;   // line i is m_text[end(i-1), end(i))
    std::vector<std::uint32_t> m_slots;  // 0 empty, else line index + 1
};

} // namespace veskar
