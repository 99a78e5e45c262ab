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
// + extension (".zip", ".7z").
std::filesystem::path sampleArchivePath(const std::filesystem::path& programFolder,
                                        std::chrono::system_clock::time_point utc,
                                        std::string_view kind, std::string_view extension);

} // namespace veskar
