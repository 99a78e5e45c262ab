/*
 * Implements the list-file cipher and the hexadecimal text around it. A UTF-8 line becomes GB18030
 * bytes, passes through an autokey cipher whose 16-bit key advances with every cipher byte, and
 * ends as upper-case hexadecimal; decoding runs the same chain backwards. ReadListFile and
 * WriteListFile apply this line by line to whole files.
 */
#include "common/ListCipher.h"

#include "common/ListSeeds.h"
#include "common/TextFile.h"
#include "platform/Gb18030.h"
#include "platform/PercentEncoding.h"

namespace veskar {

namespace {

constexpr std::uint8_t high(std::uint16_t key) {
    return static_cast<std::uint8_t>(key >> 8);
}

// Computed in unsigned 32-bit arithmetic, kept to 16 bits: the same key as the 16-bit
// register arithmetic the cipher is defined by, without signed overflow.
constexpr std::uint16_t step(std::uint16_t key, std::uint8_t fed) {
    // Widening first keeps key + fed (at most 0x100FE) and the product from overflowing; the cast
    // then keeps only the low 16 bits.
    std::uint32_t sum = std::uint32_t{key} + fed;
    return static_cast<std::uint16_t>(sum * std::uint32_t{KeyMultiplier} + KeyAddend);
}
// The widest inputs must give the same key as full-width arithmetic truncated to 16 bits.
static_assert(step(0xFFFF, 0xFF) == static_cast<std::uint16_t>(0x100FEu * 52845u + 22719u));

int nibble(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    // Letters count as upper case: 'A' (65) gives 10 and 'F' gives 15.
    return static_cast<unsigned char>(c) - 55;
}

} // namespace

std::string HexEncode(std::string_view bytes) {
    return platform::hexUpper(bytes);
}

std::string HexDecode(std::string_view text) {
    std::string out;
    HexDecodeAppend(text, out);
    return out;
}

void HexDecodeAppend(std::string_view text, std::string& out) {
    std::size_t at = out.size();
    // Grows `out` once, by half the text length, so an odd last character is dropped and earlier
    // contents of `out` stay.
    out.resize(at + text.size() / 2);
    for (std::size_t i = 0; i < text.size() / 2; ++i)
        out[at + i] =
            static_cast<char>((16 * nibble(text[2 * i]) + nibble(text[2 * i + 1])) & 0xFF);
}

std::string encipherBytes(std::string_view plain, std::uint16_t seed) {
    std::string out(plain.size(), '\0');
    std::uint16_t key = seed;
    for (std::size_t i = 0; i < plain.size(); ++i) {
        auto p = static_cast<std::uint8_t>(plain[i]);
        auto c = static_cast<std::uint8_t>(p ^ high(key));
        // The key advances on c even when c is zero, because the decoder only sees the cipher
        // stream and must step its key the same way.
        key = step(key, c);
        // A zero cipher byte is written as the plain byte, which the decoder recognises
        // by its equality with the key's high byte.
        out[i] = static_cast<char>(c == 0 ? p : c);
    }
    return out;
}

std::string decipherBytes(std::string_view cipher, std::uint16_t seed) {
    std::string out(cipher.size(), '\0');
    std::uint16_t key = seed;
    for (std::size_t i = 0; i < cipher.size(); ++i) {
        auto b = static_cast<std::uint8_t>(cipher[i]);
        // A byte equal to the key's high byte is read as the encoder's zero-cipher case: the plain
        // byte is written as it stands, and the key steps as for 0.
        if (b == high(key)) {
            out[i] = static_cast<char>(b);
            key = step(key, 0);
        } else {
            out[i] = static_cast<char>(b ^ high(key));
            key = step(key, b);
        }
    }
    return out;
}

std::string EncodeLine(std::string_view plainUtf8, std::uint16_t seed) {
    return HexEncode(encipherBytes(utf8ToAnsi(plainUtf8), seed));
}

std::string DecodeLine(std::string_view encoded, std::uint16_t seed) {
    return DecodeLineBytes(HexDecode(encoded), seed);
}

std::string DecodeLineBytes(std::string_view bytes, std::uint16_t seed) {
    return ansiToUtf8(decipherBytes(bytes, seed));
}

Result<void> ReadListFile(const std::filesystem::path& path, std::uint16_t seed,
                          std::vector<std::string>& destination) {
    auto lines = readRawLines(path);
    // The read error is returned before anything is appended.
    if (!lines) return lines.error();
    destination.reserve(destination.size() + lines->size());
    for (const auto& line : *lines)
        destination.push_back(DecodeLine(line, seed));
    return {};
}

Result<void> WriteListFile(const std::filesystem::path& path,
                           const std::vector<std::string>& plainLines, std::uint16_t seed) {
    std::string bytes;
    for (const auto& line : plainLines)
        bytes += EncodeLine(line, seed) + "\r\n";
    return writeFileAtomic(path, bytes);
}

} // namespace veskar
