#pragma once

#include "common/Result.h"
#include "common/TextFile.h"
#include "platform/Gb18030.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace veskar {

// The largest text a ZIP list may expand to unless product.ini says otherwise; a list over
// the limit is treated as damaged, so a crafted size can never exhaust memory.
inline constexpr std::uint64_t DefaultMaxListBytes = 512ull << 20;

// The content of every member of a password-protected ZIP list (traditional PKWARE
// encryption), in archive order, as one UTF-8 text. An error (with a message saying why)
// when the file is missing or not a regular file, is not an archive, the password is wrong,
// the data is damaged, or the text would pass `maxBytes`.
Result<std::string> readZipListText(const std::filesystem::path& archive,
                                    const std::string& password,
                                    std::uint64_t maxBytes = DefaultMaxListBytes);

// The same text piece by piece, never held whole, as raw (ANSI) bytes: `onSize` first
// gets the size the members declare (a hint, never above the limit), then `onPiece` the
// text in order. On an error the pieces already given must be dropped by the caller.
Result<void> forEachZipListPiece(const std::filesystem::path& archive, const std::string& password,
                                 std::uint64_t maxBytes,
                                 const std::function<void(std::uint64_t)>& onSize,
                                 const std::function<void(std::string_view)>& onPiece);

// The lines of that text as readZipListText's would be split, streamed: each line is
// converted to UTF-8 on its own (a line end is never part of a GB18030 character).
template <typename OnLine>
Result<void> forEachZipListLine(const std::filesystem::path& archive, const std::string& password,
                                std::uint64_t maxBytes,
                                const std::function<void(std::uint64_t)>& onSize, OnLine&& onLine) {
    LineSplitter splitter;
    std::string converted;
    auto deliver = [&](std::string_view line) {
        if (isAscii(line)) {
            onLine(line);
        } else {
            converted = ansiToUtf8(line);
            onLine(std::string_view(converted));
        }
    };
    auto read = forEachZipListPiece(archive, password, maxBytes, onSize,
                                    [&](std::string_view piece) { splitter.feed(piece, deliver); });
    if (!read) return read;
    splitter.finish(deliver);
    return {};
}

// The lines of that text; no lines on any failure.
std::vector<std::string> ReadZipList(const std::filesystem::path& archive,
                                     const std::string& password,
                                     std::uint64_t maxBytes = DefaultMaxListBytes);

} // namespace veskar
