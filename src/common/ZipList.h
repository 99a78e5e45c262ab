#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veskar {

// The content of every member of a password-protected ZIP list (traditional PKWARE
// encryption), in archive order, as one UTF-8 text. Nothing when the file is missing, is
// not an archive, the password is wrong or the data is damaged.
std::optional<std::string> readZipListText(const std::filesystem::path& archive,
                                           const std::string& password);

// The lines of that text; no lines on any failure.
std::vector<std::string> ReadZipList(const std::filesystem::path& archive,
                                     const std::string& password);

} // namespace veskar
