#pragma once

#include <string>
#include <string_view>

namespace veskar::console {

// Upper case by the rules of the Chinese ANSI code page, on UTF-8 text: besides the Latin
// letters a-z its Greek (α-ω), Cyrillic (а-я, ё) and full-width Latin (ａ-ｚ) letters have
// an upper case. Everything else, malformed bytes included, stays as it is.
std::string ansiUpperCopy(std::string_view text);

} // namespace veskar::console
