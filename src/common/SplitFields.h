#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace veskar {

// Appends the pieces of `text` between occurrences of `separator`, then the rest after the
// last one: n separators give n + 1 pieces, adjacent separators an empty piece. An empty
// text gives no piece at all.
void SplitFields(std::string_view text, char separator, std::vector<std::string>& destination);

std::vector<std::string> SplitFields(std::string_view text, char separator);

} // namespace veskar
