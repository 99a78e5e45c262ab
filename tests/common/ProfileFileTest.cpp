/*
 * Tests the INI-style profile reader and writer. ProfileFile::fromLines parses section headers and
 * key=value lines, matching names case-insensitively and trimming values. readProfileString and
 * writeProfileString work on a file on disk. A write replaces only the matching line, adds a key
 * inside its section, or appends a new section, and keeps every other line as it was.
 */
#include "common/ProfileFile.h"
#include "TempDir.h"
#include "common/TextFile.h"

#include <gtest/gtest.h>

using namespace veskar;

TEST(ProfileFile, SectionsAndKeysIgnoreCase) {
    // The spaces around the key and the value of "  Value6 = 1 " are trimmed on reading.
    auto ini = ProfileFile::fromLines({"[Setting]", "  Value6 = 1 ", "[up]", "date=2026-12-01"});
    EXPECT_EQ(ini.read("setting", "VALUE6"), "1");
    EXPECT_EQ(ini.read("UP", "Date"), "2026-12-01");
    EXPECT_EQ(ini.readInt("setting", "value6", 0), 1);
}

TEST(ProfileFile, MissingFileSectionOrKeyGivesTheDefault) {
    test::TempDir dir;
    EXPECT_EQ(readProfileString(dir / "up.ini", "up", "date", "none"), "none");
    auto ini = ProfileFile::fromLines({"[a]", "k=v", "[b]"});
    EXPECT_EQ(ini.read("c", "k", "d"), "d");
    EXPECT_EQ(ini.read("b", "k", "d"), "d"); // a key of another section does not count
    // "v" is not an integer, so readInt falls back to the default 7.
    EXPECT_EQ(ini.readInt("a", "k", 7), 7);
}

TEST(ProfileFile, WritingAKeyKeepsEveryOtherLine) {
    test::TempDir dir;
    auto file = dir / "setting.ini";
    ASSERT_TRUE(writeAnsiLines(
        file, {"; comment", "[Setting]", "Value1=0", "Value2=1", "", "[Other]", "x=y"}));
    ASSERT_TRUE(writeProfileString(file, "SETTING", "value1", "1"));    // replaced in place
    ASSERT_TRUE(writeProfileString(file, "Setting", "Value3", "扫描")); // added to the section
    ASSERT_TRUE(writeProfileString(file, "New", "k", "v"));             // new section at the end
    // The replaced line takes the key as the caller spelled it, and the new key goes after the
    // section's last key but before its blank line.
    EXPECT_EQ(*readAnsiLines(file),
              (std::vector<std::string>{"; comment", "[Setting]", "value1=1", "Value2=1",
                                        "Value3=扫描", "", "[Other]", "x=y", "[New]", "k=v"}));
    EXPECT_EQ(readProfileString(file, "setting", "VALUE3"), "扫描");
}

TEST(ProfileFile, WritingCreatesTheFile) {
    test::TempDir dir;
    ASSERT_TRUE(writeProfileString(dir / "Scan.ini", "Scan", "date", "2026-12-13"));
    // A file created by a write uses CRLF line ends, the last line included.
    EXPECT_EQ(test::readAll(dir / "Scan.ini"), "[Scan]\r\ndate=2026-12-13\r\n");
}
