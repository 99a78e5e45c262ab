/*
 * Keeps an ini file in memory as its raw lines and answers every read and write by scanning those
 * lines again, so comments, blank lines and untouched keys survive a save exactly as they were.
 * findSections finds each header of a given name, and read, entries and write all walk those spans
 * in file order, so across duplicate sections the first matching key wins. Loading and saving go
 * through the ANSI line helpers. The free functions load, act and save on every call and keep no
 * state between calls.
 */
#include "common/ProfileFile.h"

#include "common/TextFile.h"
#include "platform/AsciiCase.h"

#include <charconv>
#include <optional>

namespace veskar {

using platform::asciiEqualNoCase;

namespace {

// Only spaces and tabs count as blanks, so other whitespace such as a trailing carriage return
// stays; an empty or all-blank text gives an empty view, e.g. " a b\t" gives "a b".
std::string_view trim(std::string_view text) {
    const char* blanks = " \t";
    std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    std::size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

// The name of a "[name]" line, or nothing for any other line.
std::optional<std::string_view> sectionName(std::string_view line) {
    std::string_view t = trim(line);
    // A header needs "[" and at least one more character; anything after the first "]" is ignored,
    // so "[set] ; note" names "set".
    if (t.size() < 2 || t.front() != '[') return std::nullopt;
    std::size_t close = t.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    // The name is trimmed inside the brackets: "[ set ]" gives "set", while "[]" gives an empty
    // name.
    return trim(t.substr(1, close - 1));
}

struct KeyLine {
    std::string_view key;
    std::string_view value;
};

std::optional<KeyLine> keyLine(std::string_view line) {
    std::string_view t = trim(line);
    // Lines starting with ';' are comments, and a line without '=' is not a key line; "=x" yields
    // an empty key.
    if (t.empty() || t.front() == ';') return std::nullopt;
    std::size_t eq = t.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    std::string_view value = trim(t.substr(eq + 1));
    // The system functions drop one pair of quotes around a value.
    if (value.size() >= 2 && ((value.front() == '"' && value.back() == '"') ||
                              (value.front() == '\'' && value.back() == '\'')))
        value = value.substr(1, value.size() - 2);
    return KeyLine{trim(t.substr(0, eq)), value};
}

} // namespace

ProfileFile ProfileFile::load(const std::filesystem::path& path) {
    // A failed read becomes an empty line list, so every read then returns its fallback.
    auto lines = readAnsiLines(path);
    return fromLines(lines ? std::move(*lines) : std::vector<std::string>{});
}

ProfileFile ProfileFile::fromLines(std::vector<std::string> lines) {
    ProfileFile file;
    file.m_lines = std::move(lines);
    return file;
}

// Each span runs from a matching header to the next header of any name. An end of 0 marks a span
// still open; a real end is always greater than its header, so it can never be 0. Example: "[a]",
// "x=1", "[b]", "[A]" searched for "a" gives spans {0,2} and {3,4}.
std::vector<ProfileFile::Span> ProfileFile::findSections(std::string_view section) const {
    std::vector<Span> spans;
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        auto name = sectionName(m_lines[i]);
        if (!name) continue;
        // Any header closes a span still open, whether or not its own name matches.
        if (!spans.empty() && spans.back().end == 0) spans.back().end = i;
        if (asciiEqualNoCase(*name, section)) spans.push_back(Span{i, 0});
    }
    // The last matching section runs to the end of the file.
    if (!spans.empty() && spans.back().end == 0) spans.back().end = m_lines.size();
    return spans;
}

bool ProfileFile::hasSection(std::string_view section) const {
    return !findSections(section).empty();
}

std::string ProfileFile::read(std::string_view section, std::string_view key,
                              std::string_view fallback) const {
    // Returns the first match: an earlier section wins over a later one of the same name, and
    // within a section the first of repeated keys wins.
    for (const Span& span : findSections(section))
        for (std::size_t i = span.header + 1; i < span.end; ++i)
            if (auto kl = keyLine(m_lines[i]); kl && asciiEqualNoCase(kl->key, key))
                return std::string(kl->value);
    return std::string(fallback);
}

int ProfileFile::readInt(std::string_view section, std::string_view key, int fallback) const {
    std::string text = read(section, key);
    int value = 0;
    // from_chars accepts a leading '-' but not '+', and stops at the first non-digit, so "12abc"
    // gives 12 while "abc", "+5", an empty value or a number beyond int's range give the fallback.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || text.empty()) return fallback;
    return value;
}

std::vector<std::pair<std::string, std::string>>
ProfileFile::entries(std::string_view section) const {
    std::vector<std::pair<std::string, std::string>> result;
    // Unlike read, this keeps repeated keys and collects them from every section of that name.
    for (const Span& span : findSections(section))
        for (std::size_t i = span.header + 1; i < span.end; ++i)
            if (auto kl = keyLine(m_lines[i]))
                result.emplace_back(std::string(kl->key), std::string(kl->value));
    return result;
}

void ProfileFile::write(std::string_view section, std::string_view key, std::string_view value) {
    // The replacement line is written without blanks or quotes, whatever spacing the old line had.
    std::string newLine = std::string(key) + "=" + std::string(value);
    auto spans = findSections(section);
    for (const Span& span : spans)
        for (std::size_t i = span.header + 1; i < span.end; ++i)
            if (auto kl = keyLine(m_lines[i]); kl && asciiEqualNoCase(kl->key, key)) {
                m_lines[i] = newLine;
                return;
            }
    // A missing section is appended at the end of the file together with its key.
    if (spans.empty()) {
        m_lines.push_back("[" + std::string(section) + "]");
        m_lines.push_back(newLine);
        return;
    }
    // After the last non-blank line of the first section of that name.
    std::size_t at = spans.front().end;
    while (at > spans.front().header + 1 && trim(m_lines[at - 1]).empty())
        --at;
    m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(at), newLine);
}

Result<void> ProfileFile::save(const std::filesystem::path& path) const {
    return writeAnsiLines(path, m_lines);
}

std::string readProfileString(const std::filesystem::path& path, std::string_view section,
                              std::string_view key, std::string_view fallback) {
    // A missing file gives the fallback.
    return ProfileFile::load(path).read(section, key, fallback);
}

Result<void> writeProfileString(const std::filesystem::path& path, std::string_view section,
                                std::string_view key, std::string_view value) {
    // The file is loaded fresh, so a missing file becomes a new file holding only this section and
    // key.
    ProfileFile file = ProfileFile::load(path);
    file.write(section, key, value);
    return file.save(path);
}

} // namespace veskar
