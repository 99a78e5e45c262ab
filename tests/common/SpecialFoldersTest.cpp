/*
 * Tests the special-folder table. BuildSpecialFolderList fills one path per entry of FolderCodes,
 * using Windows-style defaults on C: or the given overrides. ResolveFolderCode looks a code up
 * exactly. ExpandPathEntry turns "code,relative" list entries into full paths.
 */
#include "common/SpecialFolders.h"

#include <gtest/gtest.h>

using namespace veskar;

namespace {

SpecialFolderList folders() {
    // The S override ends in a backslash, which the list removes.
    return BuildSpecialFolderList({{"W", "D:\\WINNT"}, {"S", "D:\\WINNT\\system32\\"}});
}

} // namespace

TEST(SpecialFolders, DefaultsFollowTheWindowsLayoutOnC) {
    auto list = BuildSpecialFolderList();
    EXPECT_EQ(ResolveFolderCode(list, "W"), "C:\\windows");
    EXPECT_EQ(ResolveFolderCode(list, "S"), "C:\\windows\\system32");
    // P resolves to the drive part of W, here the default "C:".
    EXPECT_EQ(ResolveFolderCode(list, "P"), "C:");
    EXPECT_EQ(ResolveFolderCode(list, "UA"), "C:\\ProgramData");
    std::string temp = ResolveFolderCode(list, "T");
    EXPECT_TRUE(temp.starts_with("C:\\users\\")) << temp;
    EXPECT_TRUE(temp.ends_with("\\AppData\\Local\\Temp")) << temp;
    for (std::size_t i = 0; i < SpecialFolderCount; ++i) {
        EXPECT_FALSE(list[i].empty()) << FolderCodes[i].code;
        // No entry is empty and none ends in a backslash, so a join adds exactly one.
        EXPECT_NE(list[i].back(), '\\') << FolderCodes[i].code;
    }
}

TEST(SpecialFolders, OverridesWinAndPFollowsW) {
    auto list = folders();
    EXPECT_EQ(ResolveFolderCode(list, "W"), "D:\\WINNT");
    EXPECT_EQ(ResolveFolderCode(list, "S"), "D:\\WINNT\\system32");
    // P follows the overridden W: "D:\\WINNT" gives "D:".
    EXPECT_EQ(ResolveFolderCode(list, "P"), "D:");
}

TEST(SpecialFolders, UnrecognisedCodesResolveToNothing) {
    auto list = folders();
    // Codes match exactly and case-sensitively, so lower-case, padded, empty and unknown codes all
    // give an empty string.
    for (const char* code : {"w", "UA ", "", "X", "p"})
        EXPECT_EQ(ResolveFolderCode(list, code), "");
}

TEST(ExpandPathEntry, JoinsTheFolderAndTheRelativePath) {
    auto list = folders();
    struct Case {
        const char* entry;
        const char* full;
    } cases[] = {
        {"S,drivers\\etc\\hosts", "D:\\WINNT\\system32\\drivers\\etc\\hosts"},
        {"S,drivers\\etc\\hosts,third", "D:\\WINNT\\system32\\drivers\\etc\\hosts"},
        {"P,boot.ini", "D:\\boot.ini"},
        {"w,x.exe", "\\x.exe"},
        {"W,", "D:\\WINNT\\"},
    };
    // Folder and relative part are joined with one backslash. A third field is dropped, the
    // unknown code w leaves just "\\x.exe", and an empty relative part still ends in a backslash.
    for (const auto& c : cases)
        EXPECT_EQ(ExpandPathEntry(list, c.entry), c.full) << c.entry;
}
