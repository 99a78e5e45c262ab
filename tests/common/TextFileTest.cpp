/*
 * Covers the ANSI text layer. utf8ToAnsi and ansiToUtf8 convert between UTF-8 and GB18030, and
 * splitLines breaks bytes on CR, LF or CRLF. writeAnsiLines, readAnsiLines and appendAnsiLines
 * store lines as GB18030 with CRLF ends. writeFileAtomic replaces a file only when the whole write
 * succeeds.
 */
#include "common/TextFile.h"
#include "TempDir.h"
#include "platform/Gb18030.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

using namespace veskar;
using Lines = std::vector<std::string>;

TEST(Gb18030, RoundTripsChineseAndCharactersOutsideGbk) {
    // U+20000 and U+1F600 exist only in GB18030's four-byte range.
    for (std::string text : {"扫描结果 清除木马病毒", "C:\\用户\\\xF0\xA0\x80\x80.exe",
                             "emoji \xF0\x9F\x98\x80", "plain ascii"}) {
        std::string ansi = utf8ToAnsi(text);
        EXPECT_EQ(ansiToUtf8(ansi), text);
    }
    EXPECT_EQ(utf8ToAnsi("中"), "\xD6\xD0"); // the GB2312 bytes
}

TEST(Gb18030, InvalidBytesBecomeReplacementsAndTheRestSurvives) {
    // A lead byte with a bad trail byte, then a valid character, then a cut-off character.
    EXPECT_EQ(ansiToUtf8("ok\x81 \xD6\xD0!\xD6"), "ok\xEF\xBF\xBD 中!\xEF\xBF\xBD");
}

TEST(TextFile, AnyLineEndEndsALine) {
    struct Case {
        const char* bytes;
        Lines lines;
    } cases[] = {
        {"a\r\nb\r\n", {"a", "b"}},     {"a\rb\r", {"a", "b"}},     {"a\nb", {"a", "b"}},
        {"a\r\n\r\nc", {"a", "", "c"}}, {"a\n\rb", {"a", "", "b"}}, {"", {}},
    };
    // CR LF counts as one line end, but LF followed by CR counts as two and gives an empty line
    // between them; empty input gives no lines.
    for (const auto& c : cases)
        EXPECT_EQ(splitLines(c.bytes), c.lines) << c.bytes;
}

TEST(TextFile, WritesGb18030WithCrLfAndReadsItBack) {
    test::TempDir dir;
    auto file = dir / "his.log";
    // The middle line is empty and the last holds a character outside GBK, so both must survive
    // the file round trip.
    Lines lines = {"木马,C:\\a b\\x.exe,2026-12-13", "", "\xF0\xA0\x80\x80"};
    ASSERT_TRUE(writeAnsiLines(file, lines));
    std::string bytes = test::readAll(file);
    EXPECT_EQ(bytes.substr(0, 4), "\xC4\xBE\xC2\xED"); // 木马 in GB2312
    // Every line, the last included, ends in CRLF.
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
    auto back = readAnsiLines(file);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, lines);
    ASSERT_TRUE(appendAnsiLines(file, {"more"}));
    EXPECT_EQ(readAnsiLines(file)->back(), "more");
}

TEST(TextFile, FailedRewriteLeavesTheOldFileWhole) {
    test::TempDir dir;
    auto file = dir.write("Quarantine.dat", "old line\r\n");
    // A file-size limit makes the write fail part-way, as a full disk would.
    signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &small);
    auto result = writeFileAtomic(file, std::string(100000, 'x'));
    // The old limit is restored before any check, so a failed expectation cannot leave later tests
    // limited.
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_FALSE(result);
    EXPECT_EQ(test::readAll(file), "old line\r\n");
    // Only the original file may remain in the folder.
    std::size_t entries = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir.path()))
        ++entries;
    EXPECT_EQ(entries, 1u) << "the temporary file was left behind";
}

TEST(TextFile, ReadingAMissingFileNamesIt) {
    test::TempDir dir;
    auto result = readAnsiLines(dir / "setting.ini");
    ASSERT_FALSE(result);
    // The error message names the file that was asked for.
    EXPECT_NE(result.error().message.find("setting.ini"), std::string::npos);
}
