#pragma once

#include <string>
#include <string_view>

namespace veskar {

// The ANSI code page of the product's files is GB18030, which covers all of Unicode, so
// every path and text survives the trip. Conversion happens only at file boundaries.

// True when every byte is below 0x80: the text reads the same in GB18030 and UTF-8.
bool isAscii(std::string_view text);

// GB18030 bytes to UTF-8. A byte sequence that is not valid GB18030 becomes U+FFFD and the
// conversion goes on with the next byte.
std::string ansiToUtf8(std::string_view ansi);
// The same for a whole buffer: plain ASCII text is handed back without a copy.
std::string ansiBufferToUtf8(std::string&& ansi);

// UTF-8 to GB18030 bytes. A byte that is not valid UTF-8 becomes "?".
std::string utf8ToAnsi(std::string_view utf8);

} // namespace veskar
