#pragma once

#include "common/Result.h"

#include <cstdint>
#include <filesystem>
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

// The lines of that text; no lines on any failure.
std::vector<std::string> ReadZipList(const std::filesystem::path& archive,
                                     const std::string& password,
                                     std::uint64_t maxBytes = DefaultMaxListBytes);

} // namespace veskar
