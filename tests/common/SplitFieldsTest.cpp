/*
 * Pins SplitFields. Each separator ends a field, so n separators give n+1 pieces, empty ones
 * included, except that empty text gives no pieces. The three-argument form appends to an existing
 * list.
 */
#include "common/SplitFields.h"

#include <gtest/gtest.h>

using veskar::SplitFields;
using Pieces = std::vector<std::string>;

TEST(SplitFields, NSeparatorsGiveNPlusOnePieces) {
    struct Case {
        const char* text;
        char separator;
        Pieces pieces;
    } cases[] = {
        {"x.exe;C:\\a\\x.exe;2026-12-13;Trojan.A",
         ';',
         {"x.exe", "C:\\a\\x.exe", "2026-12-13", "Trojan.A"}},
        {"a,,b", ',', {"a", "", "b"}},
        {",", ',', {"", ""}},
        {"abc", ',', {"abc"}},
        {"a,", ',', {"a", ""}},
        {"", ',', {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitFields(c.text, c.separator), c.pieces) << c.text;
}

TEST(SplitFields, AppendsToTheList) {
    Pieces pieces{"before"};
    SplitFields("1;2", ';', pieces);
    EXPECT_EQ(pieces, (Pieces{"before", "1", "2"}));
}
