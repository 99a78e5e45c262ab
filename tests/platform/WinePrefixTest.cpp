/*
 * Tests read a small Wine prefix built on disk. They cover the registry text parser, the drives
 * and special folders taken from the prefix, module and image names built from a process maps
 * text, and the length limit on expanded registry values. WinePrefix builds the tree, copies the
 * fixture registry files and sets WINEPREFIX for its own lifetime. Settings loaded from an
 * otherwise empty product folder therefore find the prefix through the environment, unless a test
 * unsets it first. Expected values are Windows paths on C:, which the drive map turns back into
 * folders of the tree.
 */
#include "TempDir.h"
#include "common/ProductSettings.h"
#include "common/ScanRootFiles.h"
#include "platform/DriveMap.h"
#include "platform/ProcessModules.h"
#include "platform/WineRegistry.h"

#include "AddressSpaceCap.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdlib>
#include <fstream>

using namespace veskar;
namespace fs = std::filesystem;

namespace {

// A prefix as Debian's Wine 8 lays it out: dosdevices links (c: to drive_c, z: to a folder
// holding everything, like "/"), the registry files, drive_c's folders, and the user's
// Desktop, Documents, Music, Pictures and Videos as links to the home folders.
struct WinePrefix {
    // Members are built in declaration order, so dir must come first: prefix and driveC are paths
    // inside it.
    test::TempDir dir;
    // The prefix sits inside dir, the folder that z: points at. Z: therefore holds C:, which is
    // why the drive map later types Z as remote.
    fs::path prefix = dir / "home/tester/.wine";
    fs::path driveC = prefix / "drive_c";

    WinePrefix() {
        // dosdevices must exist before the drive links are placed in it.
        fs::create_directories(prefix / "dosdevices");
        for (const char* reg : {"user.reg", "system.reg"})
            fs::copy_file(fs::path(VESKAR_FIXTURES) / "wine-prefix" / reg, prefix / reg);
        // The relative target resolves against dosdevices, so c: leads to prefix/drive_c wherever
        // the temporary folder lies.
        fs::create_directory_symlink("../drive_c", prefix / "dosdevices/c:");
        // z: points at the temporary root, which stands for "/" and holds everything else built
        // here.
        fs::create_directory_symlink(dir.path(), prefix / "dosdevices/z:");
        fs::create_directories(dir / "media/cdrom");
        fs::create_directory_symlink(dir / "media/cdrom", prefix / "dosdevices/d:");
        // These include every folder the special folder codes resolve to, since one test requires
        // each resolved folder to exist as a directory.
        const char* folders[] = {
            "windows/system32",
            "windows/syswow64",
            "windows/Fonts",
            "windows/resources",
            "windows/temp",
            "Program Files/Common Files",
            "Program Files (x86)",
            "ProgramData/Microsoft/Windows/Start Menu/Programs/StartUp",
            "ProgramData/Microsoft/Windows/Templates",
            "users/Public/Desktop",
            "users/Public/Documents",
            "users/Public/Music",
            "users/Public/Pictures",
            "users/Public/Videos",
            "users/tester/Temp",
            "users/tester/Favorites",
            "users/tester/AppData/Local/Microsoft/Windows/INetCache",
            "users/tester/AppData/Local/Microsoft/Windows/INetCookies",
            "users/tester/AppData/Local/Microsoft/Windows/History",
            "users/tester/AppData/Roaming/Microsoft/Windows/Network Shortcuts",
            "users/tester/AppData/Roaming/Microsoft/Windows/Printer Shortcuts",
            "users/tester/AppData/Roaming/Microsoft/Windows/Recent",
            "users/tester/AppData/Roaming/Microsoft/Windows/SendTo",
            "users/tester/AppData/Roaming/Microsoft/Windows/Templates",
            "users/tester/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/StartUp"};
        for (const char* f : folders)
            fs::create_directories(driveC / f);
        for (const char* home : {"Desktop", "Documents", "Music", "Pictures", "Videos"}) {
            fs::create_directories(dir / "home/tester" / home);
            fs::create_directory_symlink(dir / "home/tester" / home,
                                         driveC / "users/tester" / home);
        }
        ::setenv("WINEPREFIX", prefix.c_str(), 1);
    }
    // The variable is removed, not restored, so a test that runs after this one does not see the
    // deleted prefix.
    ~WinePrefix() { ::unsetenv("WINEPREFIX"); }
};

// Concatenates piece the given number of times; for example, repeated("%TEMP%", 2) gives
// "%TEMP%%TEMP%", and zero times gives an empty string.
std::string repeated(std::string_view piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i)
        out += piece;
    return out;
}

} // namespace

TEST(WineRegistry, ReadsKeysValuesAndEscapes) {
    // Inside key names and quoted strings a backslash is written doubled, and \" escapes a quote;
    // the checks below look for them single.
    auto reg = platform::WineRegistryFile::parse(
        "WINE REGISTRY Version 2\n[Software\\\\A\\\\B] 1\n#time=1\n"
        "\"Plain\"=\"C:\\\\x\"\n\"Expand\"=str(2):\"%USERPROFILE%\\\\y\"\n"
        "\"Quote\"=\"say \\\"hi\\\"\"\n\"Wide\"=\"\\x6728\\x9a6c\"\n\"Number\"=dword:00000001\n"
        "@=\"default\"\n");
    // Lookups match key and value names without regard to case.
    EXPECT_EQ(reg.value("software\\a\\b", "plain"), "C:\\x");
    // A str(2) value comes back as written, with its %...% reference left unexpanded.
    EXPECT_EQ(reg.value("Software\\A\\B", "Expand"), "%USERPROFILE%\\y");
    EXPECT_EQ(reg.value("Software\\A\\B", "Quote"), "say \"hi\"");
    // The \x escapes, written in hexadecimal, come back as UTF-8 text.
    EXPECT_EQ(reg.value("Software\\A\\B", "Wide"), "木马");
    EXPECT_EQ(reg.value("Software\\A\\B", ""), "default");
    // A dword value has no text, so no value is returned.
    EXPECT_FALSE(reg.value("Software\\A\\B", "Number"));
    // A value belongs only to its own key, not to the key's parent.
    EXPECT_FALSE(reg.value("Software\\A", "Plain"));
}

TEST(WinePrefix, EveryFolderCodeIsAFolderOfThePrefix) {
    WinePrefix wine;
    test::TempDir pf;
    // The product folder holds no product.ini, so drives and folders come from the prefix alone.
    auto settings = ProductSettings::load(pf.path()); // no [drives]: the prefix's drives
    auto drives = settings.drives();
    auto folders = settings.specialFolders();
    struct Case {
        const char* code;
        const char* path;
    } expected[] = {
        {"T", "C:\\users\\tester\\Temp"},
        {"AT", "C:\\users\\tester\\AppData\\Local\\Microsoft\\Windows\\INetCache"},
        {"AC", "C:\\users\\tester\\AppData\\Local\\Microsoft\\Windows\\INetCookies"},
        {"AD", "C:\\users\\tester\\Desktop"},
        {"ADOC", "C:\\users\\tester\\Documents"},
        {"A", "C:\\users\\tester"},
        {"AA", "C:\\users\\tester\\AppData\\Roaming"},
        {"UA", "C:\\ProgramData"},
        {"UD", "C:\\users\\Public\\Desktop"},
        {"PF", "C:\\Program Files"},
        {"W", "C:\\windows"},
        {"S", "C:\\windows\\system32"},
    };
    for (const auto& e : expected)
        EXPECT_EQ(ResolveFolderCode(folders, e.code), e.path) << e.code;
    // Every special folder is checked, not only the cases listed above: each must map to a native
    // path that is an existing directory.
    for (std::size_t i = 0; i < SpecialFolderCount; ++i) {
        auto native = drives.toNative(folders[i]);
        ASSERT_TRUE(native) << FolderCodes[i].code << " " << folders[i];
        EXPECT_TRUE(fs::is_directory(*native)) << FolderCodes[i].code << " " << folders[i];
    }
    // [folders] of product.ini still wins.
    test::TempDir::writeAt(pf / "product.ini", "[folders]\r\nT=C:\\windows\\temp\r\n");
    // A new load reads the file just written; the earlier settings object is not refreshed.
    EXPECT_EQ(ResolveFolderCode(ProductSettings::load(pf.path()).specialFolders(), "T"),
              "C:\\windows\\temp");
}

// Mapping the prefix's drive through [drives] (as the README shows) keeps the prefix's own
// folders: Temp is where Wine puts it, not AppData\Local\Temp.
TEST(WinePrefix, DrivesMappedToAPrefixKeepItsFolders) {
    WinePrefix wine;
    ::unsetenv("WINEPREFIX"); // only [drives] leads to the prefix
    test::TempDir pf;
    test::TempDir::writeAt(pf / "product.ini",
                           "[drives]\r\nC=" + wine.driveC.string() + "\r\nC.type=fixed\r\n");
    auto settings = ProductSettings::load(pf.path());
    // The prefix is found from the folder mapped as C:, since WINEPREFIX is unset.
    EXPECT_EQ(settings.mappedWinePrefix(), wine.prefix);
    auto folders = settings.specialFolders();
    EXPECT_EQ(ResolveFolderCode(folders, "T"), "C:\\users\\tester\\Temp");
    EXPECT_EQ(ResolveFolderCode(folders, "AD"), "C:\\users\\tester\\Desktop");
    // Under another letter the registry's "C:" paths would name other files: not taken.
    test::TempDir::writeAt(pf / "product.ini",
                           "[drives]\r\nE=" + wine.driveC.string() + "\r\nE.type=fixed\r\n");
    // A prefix mapped under E: is not reported.
    EXPECT_FALSE(ProductSettings::load(pf.path()).mappedWinePrefix());
}

TEST(WinePrefix, AFullScanStaysOnTheWindowsDrives) {
    WinePrefix wine;
    // The map is built only from the links in dosdevices.
    auto drives = platform::driveMapFromDosdevices(wine.prefix / "dosdevices");
    EXPECT_EQ(drives.driveType('C'), platform::DriveType::Fixed);
    EXPECT_EQ(drives.driveType('D'), platform::DriveType::CdRom);  // the registry says so
    EXPECT_EQ(drives.driveType('Z'), platform::DriveType::Remote); // it holds C:
    // Only C: is a root of a full scan: D is a CD-ROM and Z is remote.
    EXPECT_EQ(fullScanRoots(drives), std::vector<std::string>{"C:"});
    // A walk from Z: never enters C:'s root or the kernel's pseudo file systems.
    EXPECT_TRUE(drives.walkStopsAt(wine.driveC));
    EXPECT_TRUE(drives.walkStopsAt("/proc"));
    EXPECT_FALSE(drives.walkStopsAt(wine.driveC / "windows"));
}

TEST(ProcessModules, WineProcessesShowTheirWindowsImagesAndModules) {
    WinePrefix wine;
    auto drives = platform::driveMapFromDosdevices(wine.prefix / "dosdevices");
    auto builtin = wine.dir / "usr/lib/x86_64-linux-gnu/wine/x86_64-windows/kernel32.dll";
    auto builtin32 = wine.dir / "usr/lib/x86_64-linux-gnu/wine/i386-windows/user32.dll";
    auto app = wine.driveC / "Program Files/App/app.dll";
    auto so = wine.dir / "usr/lib/x86_64-linux-gnu/libc.so.6";
    auto data = wine.driveC / "windows/system32/locale.nls";
    // Contents starting with "MZ" mark Windows images. The libc file starts with the ELF magic,
    // and the data file has neither.
    test::TempDir::writeAt(builtin, "MZ builtin");
    test::TempDir::writeAt(builtin32, "MZ builtin 32");
    test::TempDir::writeAt(app, "MZ app");
    test::TempDir::writeAt(so, "\x7f"
                               "ELF");
    test::TempDir::writeAt(data, "not an image");
    std::string maps;
    // The builtin DLL is mapped twice, and the expected list shows it once, in first-seen order.
    // Wine's builtin DLLs are reported under system32 or syswow64 rather than their Z: path. The
    // libc file, the data file and the stack line give no module.
    for (const auto& f : {so, builtin, app, builtin, data, builtin32})
        maps += "7f0000000000-7f0000001000 r--p 00000000 08:01 1234     " + f.string() + "\n";
    maps += "7ffd00000000-7ffd00021000 rw-p 00000000 00:00 0        [stack]\n";
    EXPECT_EQ(platform::modulesFromMaps(maps, drives, "C:\\windows"),
              (std::vector<std::string>{"C:\\windows\\system32\\kernel32.dll",
                                        "C:\\Program Files\\App\\app.dll",
                                        "C:\\windows\\syswow64\\user32.dll"}));
    EXPECT_EQ(
        platform::imageOf({"C:\\windows\\system32\\notepad.exe"}, "/usr/lib/wine/wine64", drives),
        "C:\\windows\\system32\\notepad.exe");
    auto bash = wine.dir / "usr/bin/bash"; // on Z:, which stands for "/" here
    // A native program is named by its path under Z:.
    EXPECT_EQ(platform::imageOf({bash.string()}, bash, drives), "Z:\\usr\\bin\\bash");
}

// Two volatile values naming each other 64 times: expanded in passes without a limit they
// grew to gigabytes and the programs died at start. Now each grows only to the length a value
// may have, is then dropped with a warning, and every folder still comes from the shell's list.
TEST(WinePrefix, VariablesThatNameEachOtherStayBounded) {
    WinePrefix wine;
    // The appended section gives each value 64 references to the other.
    std::ofstream(wine.prefix / "user.reg", std::ios::app)
        << "\n[Volatile Environment] 1765000001\n"
        << "\"APPDATA\"=\"" << repeated("%LOCALAPPDATA%", 64) << "\"\n"
        << "\"LOCALAPPDATA\"=\"" << repeated("%APPDATA%", 64) << "\"\n";
    test::TempDir pf;
    auto folders = [&] { return ProductSettings::load(pf.path()).specialFolders(); };
    // The load runs in a death test child process whose address space growth is capped at 256.
    // Unbounded expansion would therefore end the child rather than the test process. The test
    // passes only if the child exits with 0 and its stderr holds the warning.
    ASSERT_EXIT(
        {
            test::capAddressSpaceGrowth(256);
            (void)folders();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0),
        "Wine registry value \"Volatile Environment.LOCALAPPDATA\" is longer than 32767 "
        "characters once expanded; ignored");
    // The parent loads again without the cap and checks the folders from the shell's list.
    auto list = folders();
    EXPECT_EQ(ResolveFolderCode(list, "AA"), "C:\\users\\tester\\AppData\\Roaming");
    EXPECT_EQ(ResolveFolderCode(list, "AD"), "C:\\users\\tester\\Desktop");
    EXPECT_EQ(ResolveFolderCode(list, "T"), "C:\\users\\tester\\Temp");
    for (const auto& folder : list)
        EXPECT_LE(folder.size(), platform::MaxPrefixValueLength);
}

// Values at and past the length Windows allows, counted in UTF-16 units as Windows counts.
TEST(WinePrefix, ValuesLongerThanWindowsAllowsAreDroppedWithAWarning) {
    const std::string tester = "C:\\users\\tester";
    struct Case {
        const char* name;
        std::string temp; // as written, escapes undone
        bool kept;
    } cases[] = {
        {"ASCII at the limit", "C:\\" + std::string(32764, 'x'), true},
        {"ASCII past the limit", "C:\\" + std::string(32765, 'x'), false},
        {"three-byte characters at the limit", "C:\\" + repeated("木", 32764), true},
        {"characters past U+FFFF count two", "C:\\" + repeated("\xF0\x9F\x98\x80", 16383), false},
        {"too long once expanded", "%USERPROFILE%\\" + std::string(32767 - 14, 'x'), false},
        {"expanded to the limit", "%USERPROFILE%\\" + std::string(32767 - 16, 'x'), true},
        {"naming itself", "%TEMP%\\%TEMP%", true},
    };
    for (const auto& c : cases) {
        std::string text = "WINE REGISTRY Version 2\n[Environment]\n\"TEMP\"=str(2):\"";
        // Backslashes are doubled as the registry text escapes them, so the parser's result equals
        // c.temp.
        for (char ch : c.temp)
            text += ch == '\\' ? std::string("\\\\") : std::string(1, ch);
        // USERPROFILE comes from the volatile section, and the Desktop shell folder is built from
        // it.
        text += "\"\n[Volatile Environment]\n\"USERPROFILE\"=\"C:\\\\users\\\\tester\"\n"
                "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Explorer\\\\User Shell "
                "Folders]\n\"Desktop\"=str(2):\"%USERPROFILE%\\\\Desktop\"\n";
        std::vector<std::string> warnings;
        // The second registry file is empty; warnings are gathered through the callback instead of
        // being logged.
        auto folders = platform::prefixFoldersOf(
            platform::WineRegistryFile::parse(text), platform::WineRegistryFile::parse(""),
            [&](const std::string& w) { warnings.push_back(w); });
        EXPECT_EQ(folders.temp.has_value(), c.kept) << c.name;
        if (folders.temp) {
            // A kept value has its %USERPROFILE% reference expanded.
            EXPECT_FALSE(folders.temp->starts_with("%USERPROFILE%")) << c.name;
            // The size is counted in UTF-8 bytes. One UTF-16 unit takes at most three bytes, so a
            // value within the limit is at most three times as many bytes.
            EXPECT_LE(folders.temp->size(), 3 * platform::MaxPrefixValueLength) << c.name;
        }
        // A dropped value gives exactly one warning, and a kept one gives none.
        ASSERT_EQ(warnings.size(), c.kept ? 0u : 1u) << c.name;
        if (!c.kept) {
            EXPECT_NE(warnings[0].find("\"Environment\\TEMP\" is longer than 32767 characters"),
                      std::string::npos)
                << c.name << ": " << warnings[0];
        }
        // Dropping TEMP leaves the other folders alone: byCsidl[0x00] still holds the Desktop
        // built from USERPROFILE.
        EXPECT_EQ(folders.byCsidl[0x00], tester + "\\Desktop") << c.name;
    }
}
