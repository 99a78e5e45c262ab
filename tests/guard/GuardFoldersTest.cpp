/*
 * Checks that guardFolders, given the special folder list, an empty signature store and a
 * semicolon-separated list of extra folders, returns each folder that matters exactly once. The
 * extra list holds a path beneath the Windows folder, an empty item, a trailing backslash, a
 * relative path and the same folder in another case. Entries come out in a normal spelling, and
 * none lies beneath another.
 */
#include "guard/GuardFolders.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace veskar;
using Lines = std::vector<std::string>;

TEST(GuardFolders, TheFoldersThatMatterOnceEachAndNothingBeneathAnother) {
    SpecialFolderList folders = BuildSpecialFolderList();
    scanner::SignatureStore store;
    Lines got = guard::guardFolders(
        folders, store, "D:\\Games;c:/WINDOWS/system32;;C:\\Extra\\;relative;D:\\games");
    auto has = [&](const std::string& folder) {
        // Exactly once, so a duplicate fails as well as an absence.
        return std::count(got.begin(), got.end(), folder) == 1;
    };
    EXPECT_TRUE(has(ResolveFolderCode(folders, "W"))) << "the Windows folder";
    for (const char* code : {"AD", "AA"}) // Desktop, AppData: unless beneath another
        EXPECT_TRUE(has(ResolveFolderCode(folders, code)) ||
                    std::any_of(got.begin(), got.end(),
                                [&](const std::string& f) {
                                    // Beneath means the listed folder plus a backslash is a
                                    // prefix, so C:\Windows does not count as covering
                                    // C:\Windows2.
                                    return ResolveFolderCode(folders, code).starts_with(f + "\\");
                                }))
            << code;
    EXPECT_TRUE(has(ResolveFolderCode(folders, "A") + "\\Downloads"));
    EXPECT_TRUE(has("D:\\Games"));
    EXPECT_TRUE(has("C:\\Extra"));
    for (const auto& folder : got) {
        EXPECT_NE(folder, "c:\\WINDOWS\\system32") << "beneath the Windows folder";
        EXPECT_NE(folder, "D:\\games") << "the same folder in another case";
        EXPECT_NE(folder, "relative") << "not a Windows path";
        for (const auto& other : got)
            EXPECT_FALSE(folder.starts_with(other + "\\")) << folder << " beneath " << other;
    }
}
