#pragma once

#include "common/Result.h"

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace veskar {

// Calls `fn` with each line of `text`: CR LF, a bare CR or a bare LF ends a line. A last line
// without an end is kept; text that ends with a line end gives no empty last line.
template <typename Fn> void forEachLine(std::string_view text, Fn&& fn) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c != '\r' && c != '\n') continue;
        fn(text.substr(start, i - start));
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < text.size()) fn(text.substr(start));
}

// forEachLine over text that arrives in pieces: the same lines, wherever the pieces end.
class LineSplitter {
public:
    template <typename Fn> void feed(std::string_view piece, Fn&& fn) {
        std::size_t start = 0;
        if (m_afterCR && !piece.empty()) {
            m_afterCR = false;
            if (piece[0] == '\n') start = 1;
        }
        for (std::size_t i = start; i < piece.size(); ++i) {
            char c = piece[i];
            if (c != '\r' && c != '\n') continue;
            if (m_partial.empty()) {
                fn(piece.substr(start, i - start));
            } else {
                m_partial.append(piece.substr(start, i - start));
                fn(std::string_view(m_partial));
                m_partial.clear();
            }
            if (c == '\r') {
                if (i + 1 == piece.size())
                    m_afterCR = true;
                else if (piece[i + 1] == '\n')
                    ++i;
            }
            start = i + 1;
        }
        m_partial.append(piece.substr(start));
    }
    template <typename Fn> void finish(Fn&& fn) {
        if (!m_partial.empty()) fn(std::string_view(m_partial));
        m_partial.clear();
        m_afterCR = false;
    }

private:
    std::string m_partial; // the start of a line that the next piece ends
    bool m_afterCR = false;
};

// Splits text into lines: CR LF, a bare CR or a bare LF ends a line. A last line without an
// end is kept; text that ends with a line end gives no empty last line.
std::vector<std::string> splitLines(std::string_view text);

// The whole file as bytes.
Result<std::string> readFileBytes(const std::filesystem::path& path);

// The lines of a text file of the product (GB18030 on disk), as UTF-8.
Result<std::vector<std::string>> readAnsiLines(const std::filesystem::path& path);

// The lines as stored, without conversion (for the hexadecimal list files and the keys).
Result<std::vector<std::string>> readRawLines(const std::filesystem::path& path);

// Replaces the file with `bytes` through platform::replaceFile: a synced temporary file in
// the same folder renamed over the old one, so a crash or a full disk never leaves a cut-off
// file.
Result<void> writeFileAtomic(const std::filesystem::path& path, std::string_view bytes);

// The same for content written through `fill` (false when it failed: nothing is replaced).
// The folder is synced after the rename, so the new file survives a power cut.
Result<void> writeFileAtomicWith(const std::filesystem::path& path,
                                 const std::function<bool(std::ostream&)>& fill);

// Writes UTF-8 lines as GB18030 with CR LF after every line, atomically.
Result<void> writeAnsiLines(const std::filesystem::path& path,
                            const std::vector<std::string>& lines);

// Adds lines at the end of a text file (creating it), GB18030 with CR LF.
Result<void> appendAnsiLines(const std::filesystem::path& path,
                             const std::vector<std::string>& lines);

Error errorFromErrno(int code, const std::filesystem::path& path);

// Writes all of `bytes` to a file descriptor (going on after interruptions); false on an error,
// which errno tells.
bool writeAll(int fd, std::string_view bytes);

// The message for a list or data file that could not be opened: it names the file and the
// system's cause.
std::string openErrorMessage(const std::filesystem::path& path, const Error& error);

} // namespace veskar
