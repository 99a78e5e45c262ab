#pragma once

#include <string>
#include <string_view>

namespace veskar {

// A text as a JSON string literal, quotes included; control characters escaped. The text is
// UTF-8 (file names are carried into valid UTF-8 by the drive map).
std::string jsonString(std::string_view text);

} // namespace veskar
