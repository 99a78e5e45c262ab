#pragma once

#include <filesystem>
#include <string_view>

namespace veskar {

inline constexpr std::string_view SettingFileName = "setting.ini";
inline constexpr std::string_view SettingSection = "set";
// [set] Value6: look for suspicious files too (heuristics); on unless set to 0.
inline constexpr std::string_view HeuristicSettingKey = "Value6";

// A boolean of setting.ini [set]: the value read as an integer (decimal, or hexadecimal after
// "0x"), 0 false and any other integer true; a missing key or a value that is no integer
// gives `fallback`.
bool ReadSettingBool(const std::filesystem::path& programFolder, std::string_view key,
                     bool fallback = true);

// Parses a profile value the same way.
bool settingBoolFromText(std::string_view text, bool fallback);

} // namespace veskar
