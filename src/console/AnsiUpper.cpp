/*
 * Upper-cases UTF-8 text for ansiUpperCopy by walking it byte by byte. Each well-formed two- or
 * three-byte sequence is decoded to a code point, mapped through upperOf and encoded again by
 * appendUtf8. Any other byte, including ASCII and every malformed, overlong or surrogate sequence,
 * is copied on its own, with a-z raised. Every mapping in upperOf keeps the sequence's byte
 * length, so the output is exactly as long as the input.
 */
#include "console/AnsiUpper.h"

namespace veskar::console {

namespace {

// The upper case of one code point of the code page; others unchanged.
char32_t upperOf(char32_t c) {
    // Each case pair here lies 0x20 apart, so one subtraction gives the upper case, e.g. а U+0430
    // to А U+0410.
    if (c >= U'a' && c <= U'z') return c - 0x20;
    if (c >= 0x03B1 && c <= 0x03C9 && c != 0x03C2) return c - 0x20; // α-ω (no final ς)
    if (c >= 0x0430 && c <= 0x044F) return c - 0x20;                // а-я
    if (c == 0x0451) return 0x0401;                                 // ё
    if (c >= 0xFF41 && c <= 0xFF5A) return c - 0x20;                // ａ-ｚ
    return c;
}

// Encodes only up to three bytes; upperOf returns a code point below 0x10000 only when it was
// given one.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

bool continuation(unsigned char b) {
    return (b & 0xC0) == 0x80;
}

} // namespace

std::string ansiUpperCopy(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        auto b0 = static_cast<unsigned char>(text[i]);
        // Only two- and three-byte sequences hold letters with a case; the rest is copied.
        if ((b0 & 0xE0) == 0xC0 && i + 1 < text.size() &&
            continuation(static_cast<unsigned char>(text[i + 1]))) {
            // Example: "а" is D0 B0, so c = (0x10 << 6) | 0x30 = 0x430. upperOf gives 0x410, and
            // appendUtf8 writes D0 90.
            char32_t c = ((b0 & 0x1F) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3F);
            // An overlong form such as C1 81 (c = 0x41) is not treated as a letter; its bytes fall
            // through and are copied one at a time.
            if (c >= 0x80) {
                appendUtf8(out, upperOf(c));
                i += 2;
                continue;
            }
        } else if ((b0 & 0xF0) == 0xE0 && i + 2 < text.size() &&
                   continuation(static_cast<unsigned char>(text[i + 1])) &&
                   continuation(static_cast<unsigned char>(text[i + 2]))) {
            char32_t c = ((b0 & 0x0F) << 12) |
                         ((static_cast<unsigned char>(text[i + 1]) & 0x3F) << 6) |
                         (static_cast<unsigned char>(text[i + 2]) & 0x3F);
            // Overlong three-byte forms and UTF-16 surrogates are rejected the same way and copied
            // byte by byte.
            if (c >= 0x800 && (c < 0xD800 || c > 0xDFFF)) {
                appendUtf8(out, upperOf(c));
                i += 3;
                continue;
            }
        }
        out += static_cast<char>(b0 >= 'a' && b0 <= 'z' ? b0 - 0x20 : b0);
        ++i;
    }
    return out;
}

} // namespace veskar::console
