/*
 * Tests DriveMap, which maps drive letters to native root folders and converts paths between
 * Windows and native forms. They also cover the directory lister and the Windows form of native
 * file names. Fixtures live in temporary folders. Some tests assign overlapping roots or symlinked
 * roots, or feed paths that climb out of a root, to check that conversion never leaves a root and
 * that the longest matching root wins.
 */
#include "platform/DriveMap.h"
#include "TempDir.h"
#include "common/ProductSettings.h"
#include "platform/DirectoryLister.h"
#include "platform/WindowsName.h"

#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>

using namespace veskar;
using platform::DriveMap;
using platform::DriveType;

namespace {

// D's root lies inside C's (c/data), so a native path there matches two letters. The d folder is
// written but no drive points at it. D is assigned as lowercase 'd' and read back as D.
struct DemoDrives {
    test::TempDir dir;
    DriveMap map;
    DemoDrives() {
        dir.write("c/Windows/System32/Drivers/etc/hosts", "127.0.0.1 localhost\n");
        dir.write("c/Windows/notepad.exe", "MZ");
        dir.write("c/data/in/deep.txt", "x");
        dir.write("d/tools/x.exe", "MZ");
        map.assign('C', dir / "c");
        map.assign('d', dir / "c/data", DriveType::Removable);
    }
};

} // namespace

TEST(DriveMap, ResolvesComponentsExactlyElseWithoutCase) {
    DemoDrives d;
    auto c = d.dir / "c";
    struct Case {
        const char* windows;
        std::filesystem::path native;
    } cases[] = {
        {"C:\\Windows\\notepad.exe", c / "Windows/notepad.exe"},
        {"c:\\WINDOWS\\system32\\drivers\\ETC\\hosts", c / "Windows/System32/Drivers/etc/hosts"},
        {"C:\\windows\\New Folder\\x.exe", c / "Windows/New Folder/x.exe"},
        {"C:", c},
        {"C:\\", c},
        {"D:\\in\\DEEP.TXT", c / "data/in/deep.txt"},
    };
    for (const auto& k : cases) {
        auto native = d.map.toNative(k.windows);
        ASSERT_TRUE(native) << k.windows;
        EXPECT_EQ(*native, k.native) << k.windows;
    }
    // An unmapped letter, a path without a letter and an empty string give nothing.
    EXPECT_FALSE(d.map.toNative("E:\\x"));
    EXPECT_FALSE(d.map.toNative("\\x.exe"));
    EXPECT_FALSE(d.map.toNative(""));
}

TEST(DriveMap, ToWindowsTakesTheLongestDriveRoot) {
    DemoDrives d;
    EXPECT_EQ(d.map.toWindows(d.dir / "c/Windows/notepad.exe"), "C:\\Windows\\notepad.exe");
    // Both C and D roots match here; D's root is longer, so D wins. The name keeps its native
    // spelling.
    EXPECT_EQ(d.map.toWindows(d.dir / "c/data/in/deep.txt"), "D:\\in\\deep.txt");
    EXPECT_EQ(d.map.toWindows(d.dir / "c"), "C:\\");
    EXPECT_EQ(d.map.toWindows(d.dir / "c/data/"), "D:\\");
    // cc/x shares its text with the c root but is not beneath it, so the match is by component.
    EXPECT_FALSE(d.map.toWindows(d.dir / "cc/x"));
    EXPECT_FALSE(d.map.toWindows("/elsewhere"));
}

TEST(DriveMap, TypesOfAllLetters) {
    DemoDrives d;
    EXPECT_EQ(d.map.driveType('C'), DriveType::Fixed);
    EXPECT_EQ(d.map.driveType('D'), DriveType::Removable);
    // C is Fixed by default; an unmapped letter, or a character that is no letter, gives
    // NoRootDir.
    EXPECT_EQ(d.map.driveType('E'), DriveType::NoRootDir);
    EXPECT_EQ(d.map.driveType('1'), DriveType::NoRootDir);
}

TEST(DriveMap, ReadFromProductIniOrWineLinks) {
    test::TempDir dir;
    // [drives] holds letter=root and letter.type entries; the types are read without case, as
    // removable and CDROM show.
    dir.write("pf/product.ini", "[drives]\r\nC=" + (dir / "c").string() +
                                    "\r\nA=/mnt/floppy\r\nA.type=removable\r\nE=/cd\r\n"
                                    "E.type=CDROM\r\n");
    auto map = ProductSettings::load(dir / "pf").drives();
    EXPECT_EQ(map.nativeRoot('C'), dir / "c");
    EXPECT_EQ(map.driveType('A'), DriveType::Removable);
    EXPECT_EQ(map.driveType('E'), DriveType::CdRom);
    EXPECT_EQ(map.driveType('B'), DriveType::NoRootDir);

    std::filesystem::create_directories(dir / "prefix/dosdevices");
    std::filesystem::create_directories(dir / "prefix/drive_c");
    std::filesystem::create_directory_symlink("../drive_c", dir / "prefix/dosdevices/c:");
    std::filesystem::create_directory_symlink("/", dir / "prefix/dosdevices/z:");
    // Wine's dosdevices links are read as drive roots. The relative c: link resolves against the
    // dosdevices folder, and z: at / covers every native path.
    auto wine = platform::driveMapFromDosdevices(dir / "prefix/dosdevices");
    EXPECT_EQ(wine.nativeRoot('C'), dir / "prefix/drive_c");
    EXPECT_EQ(wine.nativeRoot('Z'), std::filesystem::path("/"));
    EXPECT_EQ(wine.toWindows("/usr/bin/x"), "Z:\\usr\\bin\\x");
    EXPECT_EQ(wine.toWindows(dir / "prefix/drive_c/windows"), "C:\\windows");
}

TEST(DirectoryLister, GivesKindsAndSizesWithoutFollowingLinks) {
    test::TempDir dir;
    dir.write("folder/a.exe", std::string(1234, 'x'));
    std::filesystem::create_directory_symlink(dir / "folder", dir / "loop");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    dir.write("big.bin", "");
    // A sparse file larger than 32 bits catches a size cut to 32 bits.
    std::filesystem::resize_file(dir / "big.bin", 5'000'000'000ull); // sparse, over 32 bits

    std::map<std::string, platform::DirEntry> seen;
    ASSERT_TRUE(platform::listDirectory(dir.path(), true, [&](const platform::DirEntry& e) {
        seen[e.name] = e;
        return true;
    }));
    // Only the top level is listed: folder, loop, fifo and big.bin, not folder/a.exe.
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen["folder"].kind, platform::EntryKind::Directory);
    // A link to a folder is Other, not Directory, since links are not followed.
    EXPECT_EQ(seen["loop"].kind, platform::EntryKind::Other);
    EXPECT_EQ(seen["fifo"].kind, platform::EntryKind::Other);
    EXPECT_EQ(seen["big.bin"].kind, platform::EntryKind::Regular);
    EXPECT_EQ(seen["big.bin"].size, 5'000'000'000ull);
    EXPECT_FALSE(platform::listDirectory(dir / "missing", false, [](auto&) { return true; }));
}

// The reader's buffer starts small and grows: a large folder with long names takes many
// refills, and every entry must come once.
TEST(DirectoryLister, ListsEveryEntryOfALargeFolderOnce) {
    test::TempDir dir;
    std::map<std::string, int> expected;
    for (int i = 0; i < 3000; ++i) {
        // Names run from 1 to 200 n's followed by the index, so all are unique and of varying
        // length; i = 205 gives six n's and 205.
        std::string name = std::string(i % 200 + 1, 'n') + std::to_string(i);
        dir.write(name, "");
        expected[name] = 1;
    }
    std::map<std::string, int> seen;
    ASSERT_TRUE(platform::listDirectory(dir.path(), false, [&](const platform::DirEntry& e) {
        ++seen[e.name];
        return true;
    }));
    EXPECT_EQ(seen, expected);
}

TEST(DriveMap, RefusesEveryPathThatWouldLeaveItsRoot) {
    test::TempDir dir;
    dir.write("drive_c/windows/x.exe", "MZ");
    dir.write("outside/pwned.txt", "x");
    // A root written with a trailing separator, as product.ini or a Wine link may have it.
    for (std::string root :
         {(dir / "drive_c").string() + "/", (dir / "drive_c").string() + "/./"}) {
        DriveMap map;
        // Both spellings of the root must be stored as the plain folder.
        map.assign('C', root);
        EXPECT_EQ(map.nativeRoot('C'), dir / "drive_c") << root;
        // Each of these climbs above the root or is a UNC or device path, and all are refused.
        for (const char* path :
             {"C:\\windows\\..\\..\\outside\\pwned.txt", "C:\\..\\outside", "C:..\\outside",
              "C:/windows/../../outside", "C:\\.\\..", "C:\\a\\b\\..\\..\\..\\outside",
              "\\\\server\\share\\x", "\\\\?\\C:\\windows", "\\\\.\\C:"})
            EXPECT_FALSE(map.toNative(path)) << path;
        // The view's length of 24 keeps the NUL and the text after it, which must be refused, not
        // cut.
        EXPECT_FALSE(map.toNative(std::string_view("C:\\windows\\x.exe\0/../..", 24)));
        // A .. that stays inside the root is allowed, and X.EXE finds x.exe without case.
        EXPECT_EQ(map.toNative("C:\\windows\\..\\windows\\.\\X.EXE"),
                  dir / "drive_c/windows/x.exe");
        EXPECT_EQ(map.toNative("C:/windows//x.exe"), dir / "drive_c/windows/x.exe");
        // A path after C: without a separator is taken from the root.
        EXPECT_EQ(map.toNative("C:windows"), dir / "drive_c/windows");
    }
}

TEST(DriveMap, RootsThroughLinksAreResolved) {
    test::TempDir dir;
    dir.write("real/windows/x.exe", "MZ");
    std::filesystem::create_directory_symlink(dir / "real", dir / "link");
    DriveMap map;
    map.assign('C', dir / "link");
    // A root given through a link is stored as the folder it resolves to, so native paths under
    // the real folder convert back.
    EXPECT_EQ(map.nativeRoot('C'), dir / "real");
    EXPECT_EQ(map.toWindows(dir / "real/windows/x.exe"), "C:\\windows\\x.exe");
}

// The letter is made upper case, slashes become backslashes, dots are resolved and a trailing
// separator goes, except for the root itself. Climbing above the root, or an unmapped drive, gives
// nullopt.
TEST(DriveMap, NormalSpellingOfAPath) {
    DemoDrives d;
    struct Case {
        const char* given;
        std::optional<std::string> normal;
    } cases[] = {
        {"c:\\windows\\.", "C:\\windows"},
        {"C:/windows/", "C:\\windows"},
        {"C:windows", "C:\\windows"},
        {"C:\\a\\..\\windows", "C:\\windows"},
        {"C:", "C:\\"},
        {"C:\\..\\windows", std::nullopt},
        {"E:\\windows", std::nullopt},
    };
    for (const auto& k : cases)
        EXPECT_EQ(d.map.normalWindowsPath(k.given), k.normal) << k.given;
}

TEST(WindowsName, EveryNativeNameRoundTripsThroughItsWindowsForm) {
    test::TempDir dir;
    const std::string names[] = {
        "plain.exe",        "a\\b.exe",        "木马样本.exe",
        "a:b*c?d\"e<f>g|h", "line\nbreak.exe", std::string("\xff\xfe.exe"),
        "\xe4\xb8.exe",     // cut-short UTF-8
        "\xef\x80\x9c.exe", // U+F01C as it stands in a name
        "\xef\x9c\xbf.exe", // U+F73F
        "\xc0\xaf.exe",     // overlong "/"
        "\xed\xa0\x80.exe", // a surrogate
    };
    DriveMap map;
    map.assign('C', dir.path());
    for (const auto& name : names) {
        std::string windows = platform::windowsNameOf(name);
        // None of these characters may remain in the Windows form.
        EXPECT_EQ(windows.find_first_of("\\:*?\"<>|\n"), std::string::npos) << windows;
        EXPECT_EQ(platform::nativeNameOf(windows), name) << windows;
        dir.write(name, "MZ");
        auto path = map.toWindows(dir / name);
        ASSERT_TRUE(path);
        // The full path also round-trips through the drive map.
        EXPECT_EQ(map.toNative(*path), dir / name) << *path;
    }
    // A trojan "a\b.exe" and a harmless "a/b.exe" get different Windows paths.
    dir.write("a/b.exe", "MZ");
    // A backslash inside a name must not read as a folder separator, so the two files get
    // different Windows paths.
    EXPECT_NE(map.toWindows(dir / "a\\b.exe"), map.toWindows(dir / "a/b.exe"));
    EXPECT_EQ(map.toNative(*map.toWindows(dir / "a\\b.exe")), dir / "a\\b.exe");
}
