/*
 * Tests the lookup structures built from key and hex lists: KeyTable, which finds the line of a
 * 12-digit hex key, HexLineList, which keeps the bytes each hex line decodes to, and LineSplitter,
 * which splits text that is fed in pieces. The KeyTable tests run twice through a parameter, once
 * on the built table and once on copies of its arrays viewed after the built table is dropped, so
 * a view must not depend on the builder's memory. The view tests also check that arrays without a
 * valid shape are refused.
 */
#include "common/KeyTable.h"
#include "common/HexLineList.h"
#include "common/ListCipher.h"
#include "common/TextFile.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <unordered_map>

using namespace veskar;

namespace {

// The arrays of a table or list copied elsewhere, as a mapped file holds them.
struct CopiedArrays {
    std::vector<std::uint32_t> starts;
    // Holds the KeyTable entries, or the HexLineList stride starts widened to 64 bits.
    std::vector<std::uint64_t> entries;
    std::string records;
};

// How the tables under test hold their arrays: built in memory, or viewed in a copy after
// the built table is gone.
enum class Form { Built, Viewed };

class KeyTableForms : public testing::TestWithParam<Form> {
protected:
    // Builds the table from the lines in order. In the Viewed form it copies the bucket starts and
    // entries into a shared CopiedArrays and views that copy, and the shared pointer keeps the
    // copy alive for as long as the view.
    KeyTable tableOf(const std::vector<std::string>& lines) {
        KeyTable::Builder builder;
        for (const auto& line : lines)
            builder.add(line);
        KeyTable built = builder.finish();
        if (GetParam() == Form::Built) return built;
        auto parts = built.parts();
        auto copy = std::make_shared<CopiedArrays>(
            CopiedArrays{{parts.bucketStarts.begin(), parts.bucketStarts.end()},
                         {parts.entries.begin(), parts.entries.end()},
                         {}});
        // The built table is reset before viewing, so the view can read only the copy.
        built = KeyTable();
        auto viewed =
            KeyTable::view({parts.lines, parts.bucketBits, copy->starts, copy->entries}, copy);
        EXPECT_TRUE(viewed);
        // An empty table is returned if view refuses, so the failed EXPECT_TRUE is reported and
        // the test goes on.
        return viewed ? *viewed : KeyTable();
    }
};

// The name generator gives readable test names, Built and Viewed, in place of indexes.
INSTANTIATE_TEST_SUITE_P(, KeyTableForms, testing::Values(Form::Built, Form::Viewed),
                         [](const auto& info) {
                             return info.param == Form::Built ? "Built" : "Viewed";
                         });

} // namespace

TEST_P(KeyTableForms, AnswersTheLastEqualLineIgnoringCase) {
    // Keys that differ only in case share one key, and the later line wins. Lines of 11 or 13
    // characters, with a non-hex character, or of plain text are counted but never found.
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

TEST_P(KeyTableForms, ManyRandomKeysAnswerAsAMap) {
    // A fixed seed makes the 200000 keys the same on every run.
    std::mt19937_64 rng(7);
    std::vector<std::string> lines;
    std::unordered_map<std::uint64_t, std::size_t> last;
    char text[13];
    for (std::size_t i = 0; i < 200000; ++i) {
        // Every tenth key repeats an earlier one, in the other case.
        std::uint64_t key = i % 10 == 9 ? *KeyTable::parse(lines[rng() % i]) : rng() >> 16;
        // Odd lines are written in uppercase and even ones in lowercase.
        std::snprintf(text, sizeof text, i % 2 ? "%012llX" : "%012llx",
                      static_cast<unsigned long long>(key));
        lines.emplace_back(text);
        // last keeps the final line of each key, which find must return.
        last[key] = i;
    }
    auto table = tableOf(lines);
    for (const auto& [key, line] : last)
        ASSERT_EQ(table.find(key), line);
    for (int i = 0; i < 10000; ++i) {
        std::uint64_t absent = rng() >> 16;
        // A random key that happens to be in the table is skipped, so only truly absent keys must
        // find nothing.
        if (!last.contains(absent)) {
            ASSERT_FALSE(table.find(absent));
        }
    }
    // An empty table finds nothing.
    EXPECT_FALSE(tableOf({}).find("A1B2C3D4E5F6"));
}

TEST(KeyTable, ViewRefusesArraysWithoutATablesShape) {
    KeyTable::Builder builder;
    for (const char* key : {"A1B2C3D4E5F6", "0123456789AB", "FFFFFFFFFFFF"})
        builder.add(key);
    KeyTable built = builder.finish();
    const auto parts = built.parts();
    std::vector<std::uint32_t> starts(parts.bucketStarts.begin(), parts.bucketStarts.end());
    std::vector<std::uint64_t> entries(parts.entries.begin(), parts.entries.end());
    // The unchanged parts are accepted, so each refusal below comes from its one change.
    ASSERT_TRUE(KeyTable::view(parts, nullptr));
    struct Case {
        const char* fault;
        std::function<void(KeyTable::Parts&, std::vector<std::uint32_t>&)> make;
    } cases[] = {
        {"bucket count", [](auto& p, auto&) { p.bucketBits += 1; }},
        {"too few bucket bits", [](auto& p, auto&) { p.bucketBits = 8; }},
        {"starts past the entries", [](auto&, auto& s) { s.back() += 1; }},
        {"starts descending", [](auto&, auto& s) { s[s.size() / 2] = 3; }},
        {"first start", [](auto&, auto& s) { s.front() = 1; }},
        {"more entries than lines", [](auto& p, auto&) { p.lines = 2; }},
        {"entries without buckets", [](auto& p, auto&) { p.bucketStarts = {}; }},
    };
    for (const auto& c : cases) {
        // Each case starts from a fresh copy of the starts, so no case's edit carries into the
        // next.
        auto s = starts;
        KeyTable::Parts p{parts.lines, parts.bucketBits, {}, entries};
        // The case edits s after it is set in p, so the edit reaches view through p's reference to
        // s.
        p.bucketStarts = s;
        c.make(p, s);
        EXPECT_FALSE(KeyTable::view(p, nullptr)) << c.fault;
    }
}

TEST(HexLineList, KeepsWhatHexDecodeReadsOfEachLine) {
    // Empty, odd-length, non-hex and long lines sit beside plain encoded names, to cover whatever
    // HexDecode makes of each.
    std::vector<std::string> lines = {"", "41", "414", "zz", std::string(300, 'A'), "4F4B"};
    for (int i = 0; i < 100; ++i)
        lines.push_back(HexEncode("name " + std::to_string(i)));
    HexLineList::Builder builder;
    for (const auto& line : lines)
        builder.add(line);
    auto built = builder.finish();
    // The same records viewed in a copy, after the built list is gone.
    auto parts = built.parts();
    auto copy = std::make_shared<CopiedArrays>(CopiedArrays{
        {}, {parts.strideStarts.begin(), parts.strideStarts.end()}, std::string(parts.records)});
    built = HexLineList();
    auto viewed = HexLineList::view({parts.lines, copy->records, copy->entries}, copy);
    ASSERT_TRUE(viewed);
    ASSERT_EQ(viewed->size(), lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(viewed->bytes(i), HexDecode(lines[i])) << i;

    // Starts that don't fit the records are refused; records cut short give what is there.
    EXPECT_FALSE(HexLineList::view({parts.lines + 32, copy->records, copy->entries}, copy));
    auto late = copy->entries;
    // A last start one past the end of the records is refused.
    late.back() = copy->records.size() + 1;
    EXPECT_FALSE(HexLineList::view({parts.lines, copy->records, late}, copy));
    std::string_view cut = std::string_view(copy->records).substr(0, copy->records.size() - 20);
    // With 20 bytes cut off the records, the view is still accepted.
    auto shortened = HexLineList::view({parts.lines, cut, copy->entries}, copy);
    ASSERT_TRUE(shortened);
    EXPECT_EQ(shortened->bytes(lines.size() - 1), "");
    EXPECT_EQ(shortened->bytes(1), "A");
    EXPECT_EQ(shortened->bytes(4), std::string(150, '\xAA'));
}

TEST(LineSplitter, GivesForEachLinesLinesWhereverThePiecesEnd) {
    // The text mixes CRLF, lone CR, lone LF and empty lines, so a cut can fall between a CR and
    // its LF.
    const std::string text = "a\r\nbb\rc\n\n\r\rdd\r\n\r\ne";
    std::vector<std::string> whole;
    forEachLine(text, [&](std::string_view line) { whole.emplace_back(line); });
    // Every pair of cuts a ≤ b splits each text, plain or ending in CR or CRLF, into three pieces,
    // some of them empty, and the lines fed must equal forEachLine's lines on the whole text.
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
                // finish hands over a last line that has no ending.
                splitter.finish(add);
                ASSERT_EQ(lines, expected) << a << " " << b;
            }
    // The plain text gives a, bb, c, three empty lines, dd, one empty line and e: nine in all.
    EXPECT_EQ(whole.size(), 9u);
}
