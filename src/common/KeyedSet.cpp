/*
 * Keeps lines in one newline-terminated buffer with their start offsets, and finds a line's index
 * by text, ignoring ASCII case. The index is an open-addressing table with linear probing, built
 * on the first find and then updated by add and adoptLines. It keeps at least twice as many slots
 * as lines, and an equal later line replaces an earlier one.
 */
#include "common/KeyedSet.h"

#include "common/TextFile.h"
#include "platform/AsciiCase.h"

namespace veskar {

using platform::asciiEqualNoCase;
using platform::asciiUpper;

std::uint64_t KeyedSet::hashOf(std::string_view text) {
    std::uint64_t h = 1469598103934665603ull; // FNV-1a over the upper-cased bytes
    for (char c : text) {
        // Upper-casing before hashing makes texts that asciiEqualNoCase treats as equal hash
        // alike.
        h ^= static_cast<unsigned char>(asciiUpper(c));
        h *= 1099511628211ull;
    }
    h ^= h >> 32; // FNV's low bits mix poorly; fold the high half in
    // The low bits pick the slot and the high 32 bits become the tag.
    return h * 0x9E3779B97F4A7C15ull;
}

std::string_view KeyedSet::line(std::size_t i) const {
    std::size_t begin = m_starts[i];
    std::size_t limit = i + 1 < m_starts.size() ? m_starts[i + 1] : m_text.size();
    std::size_t end = begin;
    // The line stops at CR or LF, so CRLF text yields the line without its '\r'.
    while (end < limit && m_text[end] != '\r' && m_text[end] != '\n')
        ++end;
    return std::string_view(m_text).substr(begin, end - begin);
}

// Puts line `i` into the index; an equal line already there is replaced, so the last wins.
void KeyedSet::indexLine(std::uint32_t i) const {
    std::string_view text = line(i);
    std::uint64_t h = hashOf(text);
    auto tag = static_cast<std::uint32_t>(h >> 32);
    // The slot count is a power of two, so the mask wraps the probe: 16 slots give mask 15.
    std::size_t mask = m_slots.size() - 1;
    // The loop ends because at most half the slots are used.
    for (std::size_t s = h & mask;; s = (s + 1) & mask) {
        Slot& slot = m_slots[s];
        if (slot.line == 0 || (slot.hash == tag && asciiEqualNoCase(line(slot.line - 1), text))) {
            // slot.line holds the index plus 1, because 0 marks an empty slot.
            slot = Slot{i + 1, tag};
            return;
        }
    }
}

void KeyedSet::rebuild(std::size_t slotCount) const {
    m_slots.assign(slotCount, Slot{0, 0});
    // Lines are indexed in order, so a later duplicate replaces an earlier one.
    for (std::uint32_t i = 0; i < m_starts.size(); ++i)
        indexLine(i);
}

void KeyedSet::buildIndex() const {
    std::call_once(*m_indexOnce, [this] {
        // For 20 lines the count goes 16, 32, 64: the first power of two that is at least 40.
        std::size_t slots = 16;
        while (slots < m_starts.size() * 2)
            slots *= 2;
        rebuild(slots);
        m_indexed = true;
    });
}

void KeyedSet::add(std::string_view text) {
    m_starts.push_back(static_cast<std::uint32_t>(m_text.size()));
    m_text.append(text);
    m_text.push_back('\n');
    // Before the first find, add only stores the line.
    if (!m_indexed) return;
    // For example, with 16 slots the 9th line needs 18, so the table is rebuilt at 32.
    if (m_starts.size() * 2 > m_slots.size())
        rebuild(m_slots.size() * 2);
    else
        indexLine(static_cast<std::uint32_t>(m_starts.size() - 1));
}

void KeyedSet::addLinesOf(std::string_view text) {
    forEachLine(text, [this](std::string_view line) { add(line); });
}

void KeyedSet::adoptLines(std::string text) {
    // A set that already holds lines copies the new ones in through add.
    if (!empty()) {
        addLinesOf(text);
        return;
    }
    // An empty set takes the buffer as it is, and the starts are offsets into it.
    m_text = std::move(text);
    forEachLine(m_text, [this](std::string_view line) {
        m_starts.push_back(static_cast<std::uint32_t>(line.data() - m_text.data()));
    });
    // Keeps an existing index and only ever grows the slot count.
    if (m_indexed) {
        std::size_t slots = m_slots.size();
        while (slots < m_starts.size() * 2)
            slots *= 2;
        rebuild(slots);
    }
}

void KeyedSet::clear() {
    *this = KeyedSet();
}

std::optional<std::size_t> KeyedSet::find(std::string_view text) const {
    buildIndex();
    std::uint64_t h = hashOf(text);
    auto tag = static_cast<std::uint32_t>(h >> 32);
    std::size_t mask = m_slots.size() - 1;
    for (std::size_t s = h & mask;; s = (s + 1) & mask) {
        const Slot& slot = m_slots[s];
        // An empty slot ends the probe, so the text is absent.
        if (slot.line == 0) return std::nullopt;
        if (slot.hash == tag && asciiEqualNoCase(line(slot.line - 1), text)) return slot.line - 1;
    }
}

} // namespace veskar
