#pragma once

#include <string>
#include <string_view>

namespace veskar::platform {

// Linux file names may hold characters that Windows forbids in a name ("\", ":", "*", "?",
// """, "<", ">", "|" and the control characters) and bytes that are not UTF-8. Their Windows
// form carries each forbidden character c as the private-use character U+F000 + c and each
// stray byte b as U+F700 + b, so every name has one Windows form that is valid UTF-8 and
// leads back to exactly the same bytes. A name that already holds characters of those two
// private-use blocks has them carried byte by byte, so the mapping stays exact.

// A native name component to its Windows form.
std::string windowsNameOf(std::string_view nativeName);

// A Windows name component back to the native bytes.
std::string nativeNameOf(std::string_view windowsName);

} // namespace veskar::platform
