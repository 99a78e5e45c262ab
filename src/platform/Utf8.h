#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace veskar::platform {

// Appends a code point as UTF-8.
void appendUtf8(std::string& out, char32_t codePoint);

// The length of the valid UTF-8 sequence at `at` and its code point; 0 when the bytes there
// are not one (a stray continuation byte, an overlong form, a surrogate, past U+10FFFF, cut
// short).
std::size_t decodeUtf8(std::string_view text, std::size_t at, char32_t& codePoint);

} // namespace veskar::platform
