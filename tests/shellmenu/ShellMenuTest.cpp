/*
 * Checks the file-manager right-click integration end to end. Entries for Nautilus, Dolphin, Nemo
 * and Thunar are registered and removed through the menu library's exported entry points or the
 * shellmenu functions directly. runRightClick maps chosen native paths to drive paths, hands them
 * over through files in the program folder and starts the scanner with "youjian". TempHome points
 * XDG_DATA_HOME and XDG_CONFIG_HOME at a temporary directory so entries land there. Because these
 * variables are process-wide, each test sets them up and takes them down itself. The last test
 * runs the real chain as separate processes.
 */
#include "Process.h"
#include "RecordingLauncher.h"
#include "ScanFixture.h"
#include "common/ShortDate.h"
#include "common/TextFile.h"
#include "platform/SharedLibrary.h"
#include "scanner/RightClickTargets.h"
#include "shellmenu/MenuEntries.h"
#include "shellmenu/RightClickCommand.h"
#include "tools/DemoData.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <sstream>
#include <thread>

using namespace veskar;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// VESKAR_MENU_LIBRARY is the built library's path from the build; the right-click program is
// expected beside it.
const fs::path kMenuLibrary = VESKAR_MENU_LIBRARY;

// A HOME of the test's own, named to the file managers through the XDG variables.
struct TempHome {
    test::TempDir dir;
    fs::path data = dir / "share";
    fs::path config = dir / "config";
    // setenv overwrites any value already set; the destructor unsets both rather than restoring
    // earlier values.
    TempHome() {
        ::setenv("XDG_DATA_HOME", data.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    }
    ~TempHome() {
        ::unsetenv("XDG_DATA_HOME");
        ::unsetenv("XDG_CONFIG_HOME");
    }
    // Where each file manager's entry is expected under the redirected data and config homes.
    fs::path nautilus() const { return data / "nautilus/scripts/使用Veskar反木马扫描"; }
    fs::path dolphin() const { return data / "kio/servicemenus/veskar-scan.desktop"; }
    fs::path nemo() const { return data / "nemo/actions/veskar-scan.nemo_action"; }
    fs::path thunar() const { return config / "Thunar/uca.xml"; }
};

// Returns only the permission bits, or -1 when stat fails, which no mode can equal.
int modeOf(const fs::path& file) {
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
}

// Restarting the search at at + 1 also counts overlapping occurrences.
std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

} // namespace

// A user's own Thunar action is written first, and it must survive both registration and removal.
TEST(ShellMenu, RegistersAndRemovesTheEntriesOfFourFileManagers) {
    TempHome home;
    const std::string userAction =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<actions>\n<action><name>Open Terminal "
        "Here</name><unique-id>1234-1</unique-id><command>exo-open --launch TerminalEmulator "
        "%f</command></action>\n</actions>\n";
    test::TempDir::writeAt(home.thunar(), userAction);
    // Both registrations must return 0; the single-entry count below shows the second one added no
    // duplicate.
    for (int i = 0; i < 2; ++i) // registering twice leaves one entry
        ASSERT_EQ(platform::callLibraryEntry(kMenuLibrary, "DllRegisterServer"), 0L);
    auto program = (kMenuLibrary.parent_path() / "veskar-rightclick").string();
    std::string script = test::readAll(home.nautilus());
    EXPECT_TRUE(script.starts_with("#!/bin/sh\n")) << script;
    // The program path is single-quoted for the shell, and "$@" passes the selected names through
    // unchanged.
    EXPECT_NE(script.find("exec '" + program + "' \"$@\""), std::string::npos) << script;
    EXPECT_EQ(modeOf(home.nautilus()), 0755);
    std::string dolphin = test::readAll(home.dolphin());
    EXPECT_NE(dolphin.find("Name=使用Veskar反木马扫描\n"), std::string::npos) << dolphin;
    EXPECT_NE(dolphin.find("Exec=\"" + program + "\" %F\n"), std::string::npos) << dolphin;
    EXPECT_EQ(modeOf(home.dolphin()), 0755);
    // Dolphin and Nemo take the selection through the %F field code with the program path
    // double-quoted.
    EXPECT_NE(test::readAll(home.nemo()).find("Exec=\"" + program + "\" %F\n"), std::string::npos);
    std::string thunar = test::readAll(home.thunar());
    // Exactly one product entry after two registrations.
    EXPECT_EQ(count(thunar, "<unique-id>veskar-scan</unique-id>"), 1u) << thunar;
    EXPECT_NE(thunar.find("<unique-id>1234-1</unique-id>"), std::string::npos) << thunar;
    EXPECT_NE(thunar.find("<command>'" + program + "' %F</command>"), std::string::npos) << thunar;

    // Removal deletes the three entry files and strips only the product's action from uca.xml.
    ASSERT_EQ(platform::callLibraryEntry(kMenuLibrary, "DllUnregisterServer"), 0L);
    for (const auto& f : {home.nautilus(), home.dolphin(), home.nemo()})
        EXPECT_FALSE(fs::exists(f)) << f;
    thunar = test::readAll(home.thunar());
    EXPECT_EQ(thunar.find("veskar-scan"), std::string::npos) << thunar;
    EXPECT_NE(thunar.find("<unique-id>1234-1</unique-id>"), std::string::npos) << thunar;
    ASSERT_EQ(platform::callLibraryEntry(kMenuLibrary, "DllUnregisterServer"), 0L)
        << "nothing to remove is no error";
}

// Thunar shows the system's actions while the user has no uca.xml: registering must not hide
// them behind a file holding only ours, and unregistering gives the system's list back.
TEST(ShellMenu, ThunarWithoutAUserFileKeepsTheSystemsActions) {
    // The system list sits under dir/xdg, and no user uca.xml exists yet.
    test::TempDir dir;
    const std::string systemActions =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<actions>\n  <action>\n    "
        "<icon>utilities-terminal</icon>\n    <name>Open Terminal Here</name>\n    "
        "<unique-id>1-1</unique-id>\n    <command>exo-open --launch TerminalEmulator "
        "--working-directory %f</command>\n    <directories/>\n  </action>\n</actions>\n";
    test::TempDir::writeAt(dir / "xdg/Thunar/uca.xml", systemActions);
    // A "%" in the program's path must reach the shell as it is, not as a Thunar code.
    shellmenu::MenuTargets targets{dir / "share",
                                   dir / "config",
                                   "/opt/50% off/veskar-rightclick",
                                   {dir / "no such folder", dir / "xdg"}};
    auto user = dir / "config/Thunar/uca.xml";
    ASSERT_TRUE(shellmenu::registerMenuEntries(targets));
    std::string thunar = test::readAll(user);
    EXPECT_NE(thunar.find("<name>Open Terminal Here</name>"), std::string::npos) << thunar;
    // Thunar reads % as a field code, so the program's % is doubled to "%%" while %F stays a field
    // code.
    EXPECT_NE(thunar.find("<command>'/opt/50%% off/veskar-rightclick' %F</command>"),
              std::string::npos)
        << thunar;
    EXPECT_EQ(count(thunar, "<unique-id>veskar-scan</unique-id>"), 1u);
    ASSERT_TRUE(shellmenu::unregisterMenuEntries(targets));
    // The user file holds only the system's actions plus the product's, so removal deletes it and
    // the system file is untouched.
    EXPECT_FALSE(fs::exists(user)) << test::readAll(user);
    EXPECT_EQ(test::readAll(dir / "xdg/Thunar/uca.xml"), systemActions);

    // A list the user changed since stays theirs.
    ASSERT_TRUE(shellmenu::registerMenuEntries(targets));
    thunar = test::readAll(user);
    // 10 is the length of "</actions>", so the user's action is inserted just before the closing
    // tag.
    thunar.replace(thunar.find("</actions>"), 10,
                   "<action><name>Mine</name><unique-id>2-2</unique-id></action></actions>");
    test::TempDir::writeAt(user, thunar);
    // The file now holds a user's own change, so removal keeps it and strips only the product's
    // action.
    ASSERT_TRUE(shellmenu::unregisterMenuEntries(targets));
    thunar = test::readAll(user);
    EXPECT_NE(thunar.find("<name>Mine</name>"), std::string::npos) << thunar;
    EXPECT_EQ(thunar.find("veskar-scan"), std::string::npos) << thunar;
}

TEST(ShellMenu, AMalformedThunarFileIsLeftAsItIs) {
    TempHome home;
    // Unparseable XML makes registration return 1 and leaves the file byte for byte as it was.
    test::TempDir::writeAt(home.thunar(), "<actions><action>");
    EXPECT_EQ(platform::callLibraryEntry(kMenuLibrary, "DllRegisterServer"), 1L);
    EXPECT_EQ(test::readAll(home.thunar()), "<actions><action>");
    // A user's own file that shares an entry's name is not the product's to remove.
    test::TempDir::writeAt(home.nemo(), "[Nemo Action]\nExec=something-else %F\n");
    EXPECT_NE(platform::callLibraryEntry(kMenuLibrary, "DllUnregisterServer"), 0L);
    EXPECT_TRUE(fs::exists(home.nemo()));
}

// Names with a space, a quote, a newline, non-ASCII text, a leading dash and a backslash, plus a
// folder with a space, must all reach the scanner exactly.
TEST(RightClick, OddNamesReachTheScannerExactly) {
    test::ScanFixture f;
    test::RecordingLauncher launcher;
    auto folder = f.nativeOf("C:\\picked");
    std::vector<std::string> given;
    for (const char* name : {"a b.exe", "quote\"s.exe", "new\nline.exe", "木马样本.exe",
                             "-leading.exe", "back\\slash.exe"}) {
        test::TempDir::writeAt(folder / name, "MZ");
        given.push_back((folder / name).string());
    }
    fs::create_directories(folder / "sub folder");
    given.push_back((folder / "sub folder").string());
    std::ostringstream err;
    // runRightClick returns 0 and starts one scanner whose only argument is "youjian"; the paths
    // travel through files, not the command line.
    ASSERT_EQ(shellmenu::runRightClick(given, f.programFolder(), launcher, err), 0) << err.str();
    ASSERT_EQ(launcher.started.size(), 1u);
    EXPECT_EQ(launcher.started[0].program, f.programFolder() / "VeskarScanner");
    EXPECT_EQ(launcher.started[0].arguments, std::vector<std::string>{"youjian"});
    // The scanner's own preparation splits them into files and the folder, each leading back.
    std::atomic<std::int32_t> count{0};
    // Preparation reads what runRightClick left: the 6 files go to veskar.tmp as drive paths and
    // the folder to path.ls. Each line maps back through toNative to the path given, in the same
    // order.
    ASSERT_TRUE(scanner::PrepareRightClickTargets(f.programFolder(), f.drives(), count));
    EXPECT_EQ(count, 6);
    auto files = *readAnsiLines(f.programFolder() / "veskar.tmp");
    ASSERT_EQ(files.size(), 6u);
    for (std::size_t i = 0; i < files.size(); ++i)
        EXPECT_EQ(f.drives().toNative(files[i]), fs::path(given[i])) << files[i];
    EXPECT_EQ(*readAnsiLines(f.programFolder() / "path.ls"),
              std::vector<std::string>{"C:\\picked\\sub folder"});

    // A path on no drive is named to the user; with nothing else chosen nothing starts.
    std::vector<std::string> told;
    auto tell = [&](const std::string&, const std::string& text) { told.push_back(text); };
    std::ostringstream refused;
    launcher.started.clear();
    // veskar.tmp is emptied first so the check below shows the refused call wrote nothing.
    test::TempDir::writeAt(f.programFolder() / "veskar.tmp", "");
    // A path outside every drive returns 2. It is named in the error stream and to the user
    // through tell, and nothing is launched.
    EXPECT_EQ(
        shellmenu::runRightClick({"/etc/hostname"}, f.programFolder(), launcher, refused, tell), 2);
    EXPECT_NE(refused.str().find("/etc/hostname"), std::string::npos);
    EXPECT_EQ(told, std::vector<std::string>{shellmenu::refusedPathsText({"/etc/hostname"})});
    EXPECT_EQ(test::readAll(f.programFolder() / "veskar.tmp"), "") << "nothing written";
    EXPECT_TRUE(launcher.started.empty());

    // One outside path among others: the rest is scanned and the outside one named.
    told.clear();
    // given[0] and given[3] are kept in order and the outside path is named. The call returns 0,
    // and one launch follows since started was cleared above.
    EXPECT_EQ(shellmenu::runRightClick({given[0], "/etc/hostname", given[3]}, f.programFolder(),
                                       launcher, refused, tell),
              0);
    EXPECT_EQ(told, std::vector<std::string>{shellmenu::refusedPathsText({"/etc/hostname"})});
    EXPECT_EQ(*readAnsiLines(f.programFolder() / "veskar.tmp"),
              (std::vector<std::string>{"C:\\picked\\a b.exe", "C:\\picked\\木马样本.exe"}));
    EXPECT_EQ(launcher.started.size(), 1u);
}

// Paths are resolved through links before mapping. elsewhere/via leads into the drive, so
// via/windows/a.exe becomes C:\windows\a.exe. The drive's "out" link leads away, so out/b.exe is
// refused and named.
TEST(RightClick, PathsThroughLinksAreHandedOverAsWhereTheyLead) {
    test::ScanFixture f;
    test::RecordingLauncher launcher;
    test::TempDir elsewhere;
    auto file = f.file("C:\\windows\\a.exe", "MZ");
    // A link from outside the drive into it (as ~/.wine is), and one out of the drive.
    fs::create_directory_symlink(f.drive(), elsewhere / "via");
    fs::create_directory_symlink(elsewhere.path(), f.drive() / "out");
    test::TempDir::writeAt(elsewhere / "b.exe", "MZ");
    std::ostringstream err;
    std::vector<std::string> told;
    auto tell = [&](const std::string&, const std::string& text) { told.push_back(text); };
    std::string outside = (f.drive() / "out/b.exe").string();
    ASSERT_EQ(shellmenu::runRightClick({(elsewhere / "via/windows/a.exe").string(), outside},
                                       f.programFolder(), launcher, err, tell),
              0)
        << err.str();
    EXPECT_EQ(*readAnsiLines(f.programFolder() / "veskar.tmp"),
              std::vector<std::string>{"C:\\windows\\a.exe"});
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find(outside), std::string::npos) << told[0];
}

TEST(RightClick, TheNautilusScriptLeadsToAScanOfTheChosenFile) {
    // An empty VESKAR_SCANNER means the build has no scanner to run.
    if (std::string(VESKAR_SCANNER).empty()) GTEST_SKIP() << "built without the windows";
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    TempHome home;
    test::TempDir dir;
    auto demo = dir / "demo";
    ASSERT_TRUE(tools::layOutDemo(demo));
    // The library, the right-click program and the scanner are copied side by side into the demo
    // folder, since the script runs the program beside the library.
    for (const fs::path& built :
         {fs::path(VESKAR_MENU_LIBRARY), fs::path(VESKAR_RIGHTCLICK), fs::path(VESKAR_SCANNER)})
        fs::copy_file(built, demo / built.filename());
    // Signatures updated today: the scanner does not ask to update first.
    test::TempDir::writeAt(
        demo / "up.ini",
        "[Ver]\r\ndate1=" +
            formatShortDate(std::chrono::year_month_day(
                std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now()))) +
            "\r\n");
    // Registers from the copied library, so the Nautilus script points at the copy in the demo
    // folder.
    ASSERT_EQ(platform::callLibraryEntry(demo / "Veskarmenu.dll", "DllRegisterServer"), 0L);
    auto chosen = demo / "drive_c/windows/system32/svchost32.exe";
    // Nautilus runs the script in the folder shown, with the selected names as arguments.
    ::setenv("VESKAR_INSTANCE_SLOT", ("veskar-rightclick-" + std::to_string(::getpid())).c_str(),
             1);
    ::setenv("NAUTILUS_SCRIPT_SELECTED_FILE_PATHS", (chosen.string() + "\n").c_str(), 1);
    // (The scanner it starts keeps running: the script's output is not waited for.)
    pid_t script = test::startProcess({"sh", "-c", "cd \"$1\" && shift && exec \"$@\"", "sh",
                                       chosen.parent_path().string(), home.nautilus().string(),
                                       chosen.filename().string()});
    ::unsetenv("NAUTILUS_SCRIPT_SELECTED_FILE_PATHS");
    // Only the script's exit is awaited, up to 20 s.
    EXPECT_EQ(test::waitProcess(script, 20s), 0);
    // The scanner's session empties veskar.tmp once the file was examined.
    bool examined = false;
    // Polls for up to 300 × 50 ms = 15 s for veskar.tmp to exist and be empty.
    for (int i = 0; i < 300 && !examined; ++i) {
        std::this_thread::sleep_for(50ms);
        auto text = readFileBytes(demo / "veskar.tmp");
        examined = text && text->empty();
    }
    // The scanner window stays open: end it.
    for (const auto& e : fs::directory_iterator("/proc")) {
        auto cmdline = readFileBytes(e.path() / "cmdline");
        if (cmdline && cmdline->starts_with((demo / "VeskarScanner").string()))
            ::kill(std::stoi(e.path().filename().string()), SIGKILL);
    }
    ::unsetenv("VESKAR_INSTANCE_SLOT");
    EXPECT_TRUE(examined) << "the scanner never examined the chosen file";
}
