#include "common/KeyTable.h"
#include "common/HexLineList.h"
#include "common/ListCipher.h"
#include "common/TextFile.h"

#include <gtest/gtest.h>

#include <random>
#include <unordered_map>

using namespace veskar;

namespace {

KeyTable tableOf(const std::vector<std::string>& lines) {
    KeyTable::Builder builder;
    for (const auto& line : lines)
        builder.add(line);
    return builder.finish();
}

} // namespace

TEST(KeyTable, AnswersTheLastEqualLineIgnoringCase) {
    auto table = tableOf({"A1B2C3D4E5F6", "0123456789AB", "a1b2c3d4e5f6", "not a key", "",
                          "0123456789A", "0123456789ABC", "G123456789AB", "FFFFFFFFFFFF"});
    ASSERT_EQ(table.size(), 9u); // lines that are no keys still count
    struct Case {
        const char* key;
        std::optional<std::size_t> line;
    } cases[] = {
        {"A1B2C3D4E5F6", 2},  {"a1B2c3D4e5F6", 2},   {"0123456789ab", 1}, {"ffffffffffff", 8},
        {"0123456789A", {}},  {"0123456789ABC", {}}, {"not a key", {}},   {"", {}},
        {"G123456789AB", {}}, {"000000000000", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(table.find(c.key), c.line) << c.key;
}

TEST(KeyTable, ManyRandomKeysAnswerAsAMap) {
    std::mt19937_64 rng(7);
    std::vector<std::string> lines;
    std::unordered_map<std::uint64_t, std::size_t> last;
    char text[13];
    for (std::size_t i = 0; i < 200000; ++i) {
        // Every tenth key repeats an earlier one, in the other case.
        std::uint64_t key = i % 10 == 9 ? *KeyTable::parse(lines[rng() % i]) : rng() >> 16;
        std::snprintf(text, sizeof text, i % 2 ? "%012llX" : "%012llx",
                      static_cast<unsigned long long>(key));
        lines.emplace_back(text);
        last[key] = i;
    }
    auto table = tableOf(lines);
    for (const auto& [key, line] : last)
        ASSERT_EQ(table.find(key), line);
    for (int i = 0; i < 10000; ++i) {
        std::uint64_t absent = rng() >> 16;
        if (!last.contains(absent)) {
            ASSERT_FALSE(table.find(absent));
        }
    }
    EXPECT_FALSE(tableOf({}).find("A1B2C3D4E5F6"));
}

TEST(HexLineList, KeepsWhatHexDecodeReadsOfEachLine) {
    std::vector<std::string> lines = {"", "41", "414", "zz", std::string(300, 'A'), "4F4B"};
    for (int i = 0; i < 100; ++i)
        lines.push_back(HexEncode("name " + std::to_string(i)));
    HexLineList::Builder builder;
    for (const auto& line : lines)
        builder.add(line);
    auto list = builder.finish();
    ASSERT_EQ(list.size(), lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(list.bytes(i), HexDecode(lines[i])) << i;
}

TEST(LineSplitter, GivesForEachLinesLinesWhereverThePiecesEnd) {
    const std::string text = "a\r\nbb\rc\n\n\r\rdd\r\n\r\ne";
    std::vector<std::string> whole;
    forEachLine(text, [&](std::string_view line) { whole.emplace_back(line); });
    for (const std::string& t : {text, text + "\r", text + "\r\n"})
        for (std::size_t a = 0; a <= t.size(); ++a)
            for (std::size_t b = a; b <= t.size(); ++b) {
                std::vector<std::string> lines, expected;
                forEachLine(t, [&](std::string_view line) { expected.emplace_back(line); });
                LineSplitter splitter;
                auto add = [&](std::string_view line) { lines.emplace_back(line); };
                splitter.feed(std::string_view(t).substr(0, a), add);
                splitter.feed(std::string_view(t).substr(a, b - a), add);
                splitter.feed(std::string_view(t).substr(b), add);
                splitter.finish(add);
                ASSERT_EQ(lines, expected) << a << " " << b;
            }
    EXPECT_EQ(whole.size(), 9u);
}
