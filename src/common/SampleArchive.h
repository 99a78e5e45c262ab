#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

namespace veskar {

// T of a sample archive's name: year, month, day, hour, minute and second of the UTC time,
// each without leading zeros, joined without separators (so 2026-01-12 and 2026-11-02 at the
// same time of day give the same text).
std::string sampleTimeText(std::chrono::system_clock::time_point utc);

// Program folder + "Temp/" + T + ("@" + kind when the kind word is longer than 2 characters)
// + ("_" + suffix when there is one) + extension (".zip", ".7z").
std::filesystem::path sampleArchivePath(const std::filesystem::path& programFolder,
                                        std::chrono::system_clock::time_point utc,
                                        std::string_view kind, std::string_view extension,
                                        std::string_view suffix = {});

// Six random letters and digits: two archives of the same second and address differ by it,
// so the second never replaces the first on the server.
std::string randomNameSuffix();

} // namespace veskar
