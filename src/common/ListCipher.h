#pragma once

#include "common/Result.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace veskar {

// Upper-case hexadecimal text, two characters per byte, high nibble first.
std::string HexEncode(std::string_view bytes);

// The reverse of HexEncode; a last odd character is ignored and no character is rejected:
// a digit counts its value, any other character its code minus 55.
std::string HexDecode(std::string_view text);
// HexDecode appending to `out`.
void HexDecodeAppend(std::string_view text, std::string& out);

// The autokey cipher on raw (ANSI) bytes.
std::string encipherBytes(std::string_view plain, std::uint16_t seed);
std::string decipherBytes(std::string_view cipher, std::uint16_t seed);

// A UTF-8 line to its encoded form (the cipher runs on the line's GB18030 bytes) and back.
std::string EncodeLine(std::string_view plainUtf8, std::uint16_t seed);
std::string DecodeLine(std::string_view encoded, std::uint16_t seed);
// DecodeLine of a line already turned from hexadecimal into bytes.
std::string DecodeLineBytes(std::string_view bytes, std::uint16_t seed);

// Appends the decoded lines of an encoded list file to `destination`, empty lines included.
// Fails, appending nothing, when the file can't be read.
Result<void> ReadListFile(const std::filesystem::path& path, std::uint16_t seed,
                          std::vector<std::string>& destination);

// Writes the lines encoded, one per line with CR LF, replacing the file atomically.
Result<void> WriteListFile(const std::filesystem::path& path,
                           const std::vector<std::string>& plainLines, std::uint16_t seed);

} // namespace veskar
