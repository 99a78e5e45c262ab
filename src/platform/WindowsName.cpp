#include "platform/WindowsName.h"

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

void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// The length of the valid UTF-8 sequence at `i` and its code point; 0 when the bytes there
// are not one (stray continuation byte, overlong form, surrogate, past U+10FFFF, cut short).
std::size_t decodeUtf8(std::string_view s, std::size_t i, char32_t& cp) {
    auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char lead = b(i);
    std::size_t length;
    char32_t min;
    if (lead < 0x80) {
        cp = lead;
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, min = 0x80, cp = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, min = 0x800, cp = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, min = 0x10000, cp = lead & 0x07;
    } else {
        return 0;
    }
    if (i + length > s.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return length;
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
