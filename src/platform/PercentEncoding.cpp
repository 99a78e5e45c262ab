/*
 * Percent-encodes bytes for URLs: letters, digits, "-._~" and any bytes the caller lists pass
 * through unchanged, and every other byte becomes "%" followed by two upper-case hex digits from
 * hexUpper.
 */
#include "platform/PercentEncoding.h"

namespace veskar::platform {

namespace {

constexpr char Digits[] = "0123456789ABCDEF";

bool unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

} // namespace

std::string hexUpper(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char b : bytes) {
        out.push_back(Digits[b >> 4]);
        out.push_back(Digits[b & 0x0F]);
    }
    return out;
}

std::string percentEncode(std::string_view text, std::string_view alsoKept) {
    std::string out;
    for (unsigned char c : text) {
        // percentEncode("a b/c", "/") gives "a%20b/c"; each byte of a multi-byte character is
        // encoded on its own, so "é" in UTF-8 gives "%C3%A9".
        if (unreserved(c) || alsoKept.find(static_cast<char>(c)) != std::string_view::npos) {
            out.push_back(static_cast<char>(c));
        } else {
            out += '%';
            out += hexUpper(std::string_view(reinterpret_cast<const char*>(&c), 1));
        }
    }
    return out;
}

} // namespace veskar::platform
