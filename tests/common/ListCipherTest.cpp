/*
 * Exercises the list-line cipher. EncodeLine enciphers a line's bytes with a 16-bit seed and
 * writes them as upper-case hex, and DecodeLine reverses both steps. The byte-level
 * encipherBytes/decipherBytes and HexEncode/HexDecode are also checked on their own. ReadListFile
 * decodes a whole file, one encoded line per CRLF line, and appends to a caller's vector.
 */
#include "common/ListCipher.h"
#include "TempDir.h"
#include "common/ListSeeds.h"

#include <gtest/gtest.h>

using namespace veskar;

TEST(HexEncode, WritesTwoUpperCaseDigitsPerByte) {
    EXPECT_EQ(HexEncode(std::string("\x00\x0F\x10\xFF", 4)), "000F10FF");
}

TEST(HexDecode, IgnoresALastOddCharacter) {
    // Seven digits give three bytes: the last F has no partner and is dropped.
    EXPECT_EQ(HexDecode("000F10F"), std::string("\x00\x0F\x10", 3));
    EXPECT_EQ(HexDecode(""), "");
}

TEST(HexDecode, TakesAnyCharacterByItsCodeMinus55) {
    // "a" is 97 - 55 = 42: lower-case digits do not decode to their value.
    EXPECT_EQ(HexDecode("a0"), std::string(1, static_cast<char>((42 * 16) & 0xFF)));
}

TEST(ListCipher, RoundTripsWithTheSameSeedOnly) {
    const std::uint16_t seeds[] = {ScannerListFileSeed, LibrarySeed,         ThreatNameSeed,
                                   QuarantineSeed,      ConsoleListFileSeed, SnapshotSeed};
    const std::string lines[] = {"Trojan.Win32.Agent", "S,drivers\\etc\\hosts",
                                 "C:\\程序\\木马, 样本.exe", std::string(300, 'x')};
    for (auto seed : seeds) {
        for (const auto& line : lines) {
            std::string encoded = EncodeLine(line, seed);
            // The encoded form uses only the sixteen upper-case hex digits, whatever the input
            // bytes.
            EXPECT_EQ(encoded.find_first_not_of("0123456789ABCDEF"), std::string::npos);
            EXPECT_EQ(DecodeLine(encoded, seed), line);
            // Flipping one bit in each seed byte must change the result, so both bytes of the seed
            // take part.
            EXPECT_NE(DecodeLine(encoded, static_cast<std::uint16_t>(seed ^ 0x0101)), line);
        }
    }
}

TEST(ListCipher, ByteEqualToTheSeedsHighByteIsWrittenUnchanged) {
    const std::uint16_t seed = ScannerListFileSeed;
    const std::string plain = {static_cast<char>(seed >> 8), 'A', 'B'};
    std::string encoded = EncodeLine(plain, seed);
    // A plaintext byte equal to the seed's high byte comes out of enciphering unchanged, yet the
    // whole line still deciphers back.
    EXPECT_EQ(HexDecode(encoded)[0], plain[0]);
    EXPECT_EQ(decipherBytes(HexDecode(encoded), seed), plain);
}

TEST(ListCipher, EmptyLineStaysEmpty) {
    EXPECT_EQ(EncodeLine("", LibrarySeed), "");
    EXPECT_EQ(DecodeLine("", LibrarySeed), "");
}

TEST(ListCipher, LineWithAZeroByteDoesNotComeBack) {
    const std::string plain("ab\0cd", 5);
    // The round trip through the byte cipher does not give back a line holding a zero byte in the
    // middle.
    EXPECT_NE(decipherBytes(encipherBytes(plain, QuarantineSeed), QuarantineSeed), plain);
}

TEST(ReadListFile, KeepsAnEmptyMiddleLineAndAppends) {
    test::TempDir dir;
    auto file = dir.write("list.dat", EncodeLine("first", LibrarySeed) + "\r\n\r\n" +
                                          EncodeLine("third", LibrarySeed) + "\r\n");
    // The existing entry stays in front because ReadListFile appends. The empty middle line of the
    // file comes back as an empty string and is not dropped.
    std::vector<std::string> lines{"kept"};
    ASSERT_TRUE(ReadListFile(file, LibrarySeed, lines));
    EXPECT_EQ(lines, (std::vector<std::string>{"kept", "first", "", "third"}));
}

TEST(ReadListFile, MissingFileFailsAndAppendsNothing) {
    test::TempDir dir;
    std::vector<std::string> lines;
    auto result = ReadListFile(dir / "lib5.dat", LibrarySeed, lines);
    ASSERT_FALSE(result);
    // On failure the error message names the missing file.
    EXPECT_NE(result.error().message.find("lib5.dat"), std::string::npos);
    EXPECT_TRUE(lines.empty());
}
