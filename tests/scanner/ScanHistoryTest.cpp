#include "scanner/ScanHistory.h"
#include "TempDir.h"

#include <gtest/gtest.h>

using namespace veskar;

TEST(ScanHistory, LinesReadBackWithCommasAndOddNamesInPaths) {
    struct Case {
        const char* line;
        const char* caption;
        const char* path;
        const char* date;
    } cases[] = {
        {"木马(X),C:\\a.exe,2026-12-13", "木马(X)", "C:\\a.exe", "2026-12-13"},
        {"木马(X),C:\\setup,v2,final.exe,2026-12-13", "木马(X)", "C:\\setup,v2,final.exe",
         "2026-12-13"},
        {"木马(X),C:\\a.exe", "木马(X)", "C:\\a.exe", ""},
        {"just a caption", "just a caption", "", ""},
    };
    for (const auto& k : cases) {
        auto row = scanner::parseHistoryLine(k.line);
        EXPECT_EQ(row.caption, k.caption) << k.line;
        EXPECT_EQ(row.path, k.path) << k.line;
        EXPECT_EQ(row.date, k.date) << k.line;
    }
    // Windows forms of odd names (private-use characters) survive the GB18030 file.
    test::TempDir dir;
    std::string odd = "木马(X),C:\\a\xEF\x81\x9C"
                      "b\xEF\x9F\xBF.exe,2026-12-13";
    ASSERT_TRUE(scanner::AppendHistory(dir.path(), {odd}));
    EXPECT_EQ(*scanner::readHistory(dir.path()), std::vector<std::string>{odd});
}

TEST(ScanHistory, AnAppendKeepsEarlierBytesThatAreNoValidText) {
    test::TempDir dir;
    // A line another program wrote with bytes that are no GB18030, and no line end at the end.
    std::string earlier = "\x81\x30\xff\xfe,C:\\old.exe,2026-01-01\r\nlast line";
    test::TempDir::writeAt(dir / "his.log", earlier);
    ASSERT_TRUE(scanner::AppendHistory(dir.path(), {"木马(X),C:\\a.exe,2026-12-13"}));
    EXPECT_EQ(test::readAll(dir / "his.log"),
              earlier + "\r\n\xC4\xBE\xC2\xED(X),C:\\a.exe,2026-12-13\r\n");
    // his.log is made on first use.
    test::TempDir fresh;
    ASSERT_TRUE(scanner::AppendHistory(fresh.path(), {"a,b,c"}));
    EXPECT_EQ(test::readAll(fresh / "his.log"), "a,b,c\r\n");
}
