/*
 * Checks KeyedSet, a list of lines looked up by key with ASCII-only case folding. find gives the
 * index of the last matching line, or a result that tests false when no line matches, and line(i)
 * returns a line as it was added.
 */
#include "common/KeyedSet.h"

#include <gtest/gtest.h>

using namespace veskar;

TEST(KeyedSet, LookupIgnoresAsciiCaseAndFindsTheLastOccurrence) {
    KeyedSet set;
    set.addLinesOf("A1B2C3D4E5F6\r\n0123456789AB\r\na1b2c3d4e5f6\r\n");
    ASSERT_EQ(set.size(), 3u);
    EXPECT_EQ(set.find("A1B2C3D4E5F6"), 2u);
    EXPECT_EQ(set.find("a1B2c3D4e5F6"), 2u);
    EXPECT_EQ(set.find("0123456789ab"), 1u);
    EXPECT_FALSE(set.find("0123456789A"));
    EXPECT_EQ(set.line(0), "A1B2C3D4E5F6");
}

TEST(KeyedSet, OnlyLatinLettersFold) {
    KeyedSet set;
    set.add("木马");
    set.add("é");
    EXPECT_TRUE(set.contains("木马"));
    EXPECT_FALSE(set.contains("É"));
}

TEST(KeyedSet, ManyLinesStayFindableAcrossGrowth) {
    KeyedSet set;
    for (int i = 0; i < 50000; ++i)
        set.add("key" + std::to_string(i));
    set.add("KEY17");
    for (int i = 0; i < 50000; i += 997)
        EXPECT_EQ(set.find("KEY" + std::to_string(i)), i == 17 ? 50000u : std::size_t(i));
    EXPECT_FALSE(set.contains("key50000"));
    set.clear();
    EXPECT_FALSE(set.contains("key1"));
    EXPECT_TRUE(set.empty());
}

TEST(KeyedSet, EmptyLineIsALine) {
    KeyedSet set;
    set.addLinesOf("a\r\n\r\nb");
    EXPECT_EQ(set.size(), 3u);
    // The blank line between the two CRLFs sits at index 1 and is found by the empty key.
    EXPECT_EQ(set.find(""), 1u);
}
