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
