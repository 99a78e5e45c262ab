#pragma once

#include <string>
#include <string_view>

namespace veskar::platform {

// Bytes as upper-case hexadecimal digits, two a byte.
std::string hexUpper(std::string_view bytes);

// Percent-encoding of every byte but the unreserved characters of an address (letters,
// digits, "-", ".", "_", "~") and those of `alsoKept`.
std::string percentEncode(std::string_view text, std::string_view alsoKept = {});

} // namespace veskar::platform
