#include "common/KeyedSet.h"

#include "common/TextFile.h"
#include "platform/AsciiCase.h"

namespace veskar {

using platform::asciiEqualNoCase;
using platform::asciiUpper;

std::uint64_t KeyedSet::hashOf(std::string_view text) {
    std::uint64_t h = 1469598103934665603ull;  // FNV-1a over the upper-cased bytes
    for (char c : text) {
        h ^= static_cast<unsigned char>(asciiUpper(c));
        h *= 1099511628211ull;
    }
    return h ^ (h >> 29);
}

void KeyedSet::reserve(std::size_t lines, std::size_t bytes) {
    m_text.reserve(bytes);
    m_ends.reserve(lines);
    std::size_t slots = 16;
    while (slots < lines * 2) slots *= 2;
    if (slots > m_slots.size()) {
        m_slots.assign(slots, 0);
        for (std::uint32_t i = 0; i < m_ends.size(); ++i) index(i);
    }
}

std::string_view KeyedSet::line(std::size_t i) const {
    std::uint32_t begin = i == 0 ? 0 : m_ends[i - 1];
    return std::string_view(m_text).substr(begin, m_ends[i] - begin);
}

void KeyedSet::grow() {
    m_slots.assign(m_slots.empty() ? 16 : m_slots.size() * 2, 0);
    for (std::uint32_t i = 0; i < m_ends.size(); ++i) index(i);
}

// Puts line `i` into the index; an equal line already there is replaced, so the last wins.
void KeyedSet::index(std::uint32_t i) {
    std::string_view text = line(i);
    std::size_t mask = m_slots.size() - 1;
    for (std::size_t s = hashOf(text) & mask;; s = (s + 1) & mask) {
        std::uint32_t& slot = m_slots[s];
        if (slot == 0 || asciiEqualNoCase(line(slot - 1), text)) {
            slot = i + 1;
            return;
        }
    }
}

void KeyedSet::add(std::string_view text) {
    m_text.append(text);
    m_ends.push_back(static_cast<std::uint32_t>(m_text.size()));
    if (m_ends.size() * 2 > m_slots.size()) {
        grow();  // indexes every line, the new one included
        return;
    }
    index(static_cast<std::uint32_t>(m_ends.size() - 1));
}

void KeyedSet::addLinesOf(std::string_view text) {
    forEachLine(text, [this](std::string_view line) { add(line); });
}

void KeyedSet::clear() {
    m_text.clear();
    m_text.shrink_to_fit();
    m_ends.clear();
    m_ends.shrink_to_fit();
    m_slots.clear();
    m_slots.shrink_to_fit();
}

std::optional<std::size_t> KeyedSet::find(std::string_view text) const {
    if (m_slots.empty()) return std::nullopt;
    std::size_t mask = m_slots.size() - 1;
    for (std::size_t s = hashOf(text) & mask;; s = (s + 1) & mask) {
        std::uint32_t slot = m_slots[s];
        if (slot == 0) return std::nullopt;
        if (asciiEqualNoCase(line(slot - 1), text)) return slot - 1;
    }
}

} // namespace veskar
