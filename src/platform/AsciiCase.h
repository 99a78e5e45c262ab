#pragma once

#include <string>
#include <string_view>

namespace veskar::platform {

// Case rules of the ANSI code page: only the Latin letters a-z and A-Z have a case; bytes of
// multi-byte characters are left alone.
constexpr char asciiUpper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

inline bool asciiEqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (asciiUpper(a[i]) != asciiUpper(b[i])) return false;
    return true;
}

inline std::string asciiUpperCopy(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = asciiUpper(c);
    return out;
}

} // namespace veskar::platform
