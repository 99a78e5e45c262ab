#pragma once

#include "common/Result.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace veskar {

// An ini file with the semantics of the Windows profile functions: "[section]" and
// "key=value" lines, sections and keys compared without regard to case, blanks around keys
// and values ignored, a missing file, section or key read as the caller's default. Writing a
// key keeps every other line of the file as it was. Stored in the ANSI code page.
class ProfileFile {
public:
    // Loads the file; a missing or unreadable file loads as empty.
    static ProfileFile load(const std::filesystem::path& path);
    static ProfileFile fromLines(std::vector<std::string> lines);

    std::string read(std::string_view section, std::string_view key,
                     std::string_view fallback = {}) const;
    int readInt(std::string_view section, std::string_view key, int fallback) const;
    bool hasSection(std::string_view section) const;

    // The keys of a section in file order, each with its value.
    std::vector<std::pair<std::string, std::string>> entries(std::string_view section) const;

    // Sets a key, adding the section at the end and the key at the end of its section when
    // they are missing.
    void write(std::string_view section, std::string_view key, std::string_view value);

    const std::vector<std::string>& lines() const { return m_lines; }
    Result<void> save(const std::filesystem::path& path) const;

private:
    struct Span {
        std::size_t header; // index of the "[section]" line
        std::size_t end;    // one past the last line of the section
    };
    std::vector<Span> findSections(std::string_view section) const;
    std::vector<std::string> m_lines;
};

// One-call forms, each reading (and writing) the file anew like the system functions do.
std::string readProfileString(const std::filesystem::path& path, std::string_view section,
                              std::string_view key, std::string_view fallback = {});
Result<void> writeProfileString(const std::filesystem::path& path, std::string_view section,
                                std::string_view key, std::string_view value);

} // namespace veskar
