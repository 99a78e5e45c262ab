/*
 * Turns setting.ini values into booleans with one parser, shared by file reads and by callers that
 * already hold the text.
 */
#include "common/SettingFile.h"

#include "common/ProfileFile.h"

#include <charconv>

namespace veskar {

bool settingBoolFromText(std::string_view text, bool fallback) {
    long long value = 0;
    int base = 10;
    // "0x" switches to hexadecimal only when a digit follows it; "0x" alone stays decimal, parses
    // "0", stops at the 'x' and so falls back.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // The whole text must be a number: "0x10" and "-1" are true and "0x0" is false, while "1 ",
    // "yes" or a value beyond long long's range give the fallback.
    if (text.empty() || ec != std::errc{} || end != text.data() + text.size()) return fallback;
    return value != 0;
}

bool ReadSettingBool(const std::filesystem::path& programFolder, std::string_view key,
                     bool fallback) {
    // A missing file or key reads as empty text and therefore gives the fallback.
    std::string text = readProfileString(programFolder / SettingFileName, SettingSection, key);
    return settingBoolFromText(text, fallback);
}

} // namespace veskar
