/*
 * Maps a native name component to its Windows form and back again. Forbidden ASCII characters
 * become U+F000 plus the character, and bytes that can't stay as they are become U+F700 plus the
 * byte. Both directions return a name of plain ASCII, with no forbidden character, unchanged
 * through the same check.
 */
#include "platform/WindowsName.h"

#include "platform/Utf8.h"

#include <cstdint>

namespace veskar::platform {

namespace {

constexpr char32_t ForbiddenBase = 0xF000; // + a forbidden ASCII character
constexpr char32_t ByteBase = 0xF700;      // + a byte that could not be carried as it is

bool forbiddenInName(unsigned char c) {
    switch (c) {
    case '\\':
    case ':':
    case '*':
    case '?':
    case '"':
    case '<':
    case '>':
    case '|':
        return true;
    default:
        return c > 0 && c < 0x20;
    }
}

bool reserved(char32_t cp) {
    return (cp >= ForbiddenBase && cp <= ForbiddenBase + 0xFF) ||
           (cp >= ByteBase && cp <= ByteBase + 0xFF);
}

bool plain(std::string_view name) {
    for (char c : name) {
        auto u = static_cast<unsigned char>(c);
        if (u >= 0x80 || forbiddenInName(u)) return false;
    }
    return true;
}

} // namespace

std::string windowsNameOf(std::string_view nativeName) {
    if (plain(nativeName)) return std::string(nativeName);
    std::string out;
    out.reserve(nativeName.size() + 8);
    for (std::size_t i = 0; i < nativeName.size();) {
        char32_t cp = 0;
        std::size_t length = decodeUtf8(nativeName, i, cp);
        // A byte that is not UTF-8, and every byte of a character already in either private-use
        // block, goes out as U+F700 plus the byte. For example, the stray byte 0xFF becomes
        // U+F7FF.
        if (length == 0 || reserved(cp)) {
            std::size_t n = length == 0 ? 1 : length;
            for (std::size_t k = 0; k < n; ++k)
                appendUtf8(out, ByteBase + static_cast<unsigned char>(nativeName[i + k]));
            i += n;
            continue;
        }
        if (length == 1 && forbiddenInName(static_cast<unsigned char>(cp)))
            appendUtf8(out, ForbiddenBase + cp);
        else
            out.append(nativeName.substr(i, length));
        i += length;
    }
    return out;
}

std::string nativeNameOf(std::string_view windowsName) {
    if (plain(windowsName)) return std::string(windowsName);
    std::string out;
    out.reserve(windowsName.size());
    for (std::size_t i = 0; i < windowsName.size();) {
        char32_t cp = 0;
        std::size_t length = decodeUtf8(windowsName, i, cp);
        if (length == 0) { // not UTF-8: kept as it is
            out += windowsName[i++];
            continue;
        }
        // Only U+F000 plus a forbidden character is undone. Other characters of that block pass
        // through as they are written.
        if (cp >= ForbiddenBase && cp <= ForbiddenBase + 0xFF &&
            forbiddenInName(static_cast<unsigned char>(cp - ForbiddenBase)))
            out += static_cast<char>(cp - ForbiddenBase);
        else if (cp >= ByteBase + 0x80 && cp <= ByteBase + 0xFF)
            out += static_cast<char>(cp - ByteBase);
        else
            out.append(windowsName.substr(i, length));
        i += length;
    }
    return out;
}

} // namespace veskar::platform
