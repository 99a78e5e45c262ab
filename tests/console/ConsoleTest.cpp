/*
 * Tests ConsoleModel over a program folder prepared by initProgramFolder, with dialogs answered
 * from a script, program starts recorded instead of run, and a fixed clock. ConsoleRig builds that
 * folder and maps drive C: and the autostart folder through product.ini. open() builds the model,
 * runs an optional hook, then calls startUp. The tests cover start-up order, tray behaviour, the
 * update reminder before scans, hand-off files for started programs, settings, autostart,
 * shell-menu registration and the history tab.
 */
#include "Process.h"
#include "RecordingLauncher.h"
#include "ScriptedDialogs.h"
#include "TempDir.h"
#include "common/ProfileFile.h"
#include "common/ScanRootFiles.h"
#include "common/TextFile.h"
#include "console/Autostart.h"
#include "console/ConsoleModel.h"
#include "console/ShellMenu.h"
#include "console/UpdateReminder.h"
#include "tools/ProgramFolderInit.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <functional>

using namespace veskar;
using namespace veskar::console;
namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

namespace {

// A console over a fresh program folder with drive C:, scripted dialogs, a recording
// launcher and a clock at 2026-12-13.
struct ConsoleRig {
    // The rig owns the temporary folder, so the program folder and the drives live and go with it.
    test::TempDir dir;
    fs::path folder = dir / "program";
    test::ScriptedDialogs dialogs;
    test::RecordingLauncher launcher;
    test::FixedClock clock{std::chrono::year{2026} / 12 / 13};
    // Held by pointer so that open() can build a new model on the same folder, as a restart of the
    // program would.
    std::unique_ptr<ConsoleModel> model;

    ConsoleRig() {
        // Throws rather than asserts because a constructor cannot use ASSERT; the exception fails
        // the test that builds the rig.
        if (!tools::initProgramFolder(folder)) throw std::runtime_error("init");
        fs::create_directories(dir / "c/windows");
        // Drive C: maps to dir/c, which has a windows folder so the default W code names a real
        // folder.
        ini("product.ini", "drives", "C", (dir / "c").string());
        // Autostart entries are written into dir/autostart instead of the user's own folder.
        ini("product.ini", "autostart", "folder", (dir / "autostart").string());
    }
    void ini(const char* file, const char* section, const char* key, const std::string& value) {
        if (!writeProfileString(folder / file, section, key, value)) throw std::runtime_error(file);
    }
    // `prepare` runs on the new model before it starts (to set its hooks).
    ConsoleModel& open(bool tray = true, Lines arguments = {},
                       const std::function<void(ConsoleModel&)>& prepare = {}) {
        // The fourth service says whether a tray host exists; the fifth is the program's own path
        // inside the folder, which the scanner start and the autostart entry tests rely on.
        model = std::make_unique<ConsoleModel>(
            folder,
            ConsoleServices{
                dialogs, launcher, clock, tray, folder / "Veskar ZazeDaduroz", {}, "/proc"});
        // Hooks set here are in place before startUp calls them.
        if (prepare) prepare(*model);
        // Arguments are the program's command line, such as "/EN".
        model->startUp(arguments);
        return *model;
    }
};

} // namespace

// Start-up in order: by the time the web panels load, the history, the upload groups, the
// labels, the settings and the tab are done, and the special folders and the window not yet.
TEST(Console, StartUpRunsItsStepsInOrder) {
    ConsoleRig rig;
    int panelLoads = 0;
    auto& m = rig.open(true, {}, [&](ConsoleModel& model) {
        // The hook runs in the middle of startUp, so each check below records which steps have
        // already been done at that point.
        model.loadWebPanels = [&] {
            ++panelLoads;
            EXPECT_TRUE(fs::exists(rig.folder / "his.log")) << "created when missing";
            EXPECT_FALSE(model.submission().groupVisible());
            EXPECT_TRUE(model.view().updateTimerArmed) << "settings read before the panels";
            EXPECT_EQ(model.view().tab, ScanTab);
            // The special-folder list is still the empty default here.
            EXPECT_EQ(model.folders(), SpecialFolderList{})
                << "special folders come after the panels";
            EXPECT_FALSE(model.view().windowVisible) << "shown last";
        };
    });
    // startUp calls the panel hook exactly once.
    EXPECT_EQ(panelLoads, 1);
    EXPECT_EQ(m.view().tab, ScanTab);
    EXPECT_TRUE(m.view().windowVisible);
    EXPECT_FALSE(m.submission().deleteEnabled());
    EXPECT_FALSE(m.submission().groupVisible());
    EXPECT_FALSE(m.detection().submitting());
    EXPECT_TRUE(m.view().updateTimerArmed) << "no setting.ini: every option reads as checked";
    // By the end of start-up the special folders have been filled from drive C:.
    EXPECT_EQ(ResolveFolderCode(m.folders(), "W"), "C:\\windows");
}

TEST(Console, StartUpCompletesOnDamagedFiles) {
    ConsoleRig rig;
    for (const char* name : {"up.ini", "Scan.ini", "setting.ini", "his.log", "path1.ls"})
        test::TempDir::writeAt(rig.folder / name,
                               std::string("\xff\xfe\x81[Ver\r\ndate4=x\r\n,,\r", 16));
    auto& m = rig.open();
    EXPECT_TRUE(m.view().windowVisible);
}

TEST(Console, TrayStates) {
    {
        ConsoleRig rig; // started with "/EN": hidden in the tray with the balloon
        auto& m = rig.open(true, {"/EN"});
        EXPECT_FALSE(m.view().windowVisible);
        // Starting hidden shows the tray balloon once.
        EXPECT_EQ(m.view().balloonsShown, 1);
        m.restoreMainWindow();
        EXPECT_TRUE(m.view().windowVisible);
    }
    {
        ConsoleRig rig; // closing hides and keeps the state; restoring gives it back
        auto& m = rig.open();
        m.setWindowState(WindowState::Maximized);
        // false means the close is refused: the window is hidden into the tray instead.
        EXPECT_FALSE(m.acceptClose());
        EXPECT_FALSE(m.view().windowVisible);
        // While hidden the view reports Normal, but the maximized state is kept and given back on
        // restore.
        EXPECT_EQ(m.view().windowState, WindowState::Normal);
        EXPECT_EQ(m.view().balloonTimeoutMs, 1000);
        m.restoreMainWindow();
        EXPECT_TRUE(m.view().windowVisible);
        EXPECT_EQ(m.view().windowState, WindowState::Maximized);
        // After endSession the same close is allowed.
        m.endSession(); // log-out: the close is allowed
        EXPECT_TRUE(m.acceptClose());
    }
    {
        ConsoleRig rig; // no tray host: shown even with "/EN", and closing ends the program
        auto& m = rig.open(false, {"/EN"});
        EXPECT_TRUE(m.view().windowVisible);
        // Without a tray host a close is accepted at once.
        EXPECT_TRUE(m.acceptClose());
    }
    {
        ConsoleRig rig; // "关闭" asks first
        auto& m = rig.open();
        // Answers are used in order: the first question gets No, the second Yes.
        rig.dialogs.answers = {false, true};
        EXPECT_FALSE(m.quitWithConfirmation());
        EXPECT_TRUE(m.quitWithConfirmation());
        EXPECT_EQ(rig.dialogs.shown[0].text, "您确定要退出吗？");
        EXPECT_EQ(rig.dialogs.shown[0].title, "提示");
    }
}

TEST(Console, ReminderBeforeAScan) {
    // Value9 switches the reminder on, date1 is the last update day and date4 the period in days.
    // Five days back with period 7 asks nothing, since 5 < 7, while period 5 asks, since 5 ≥ 5. A
    // date five days ahead counts as 4 whole days, so period 4 asks and period 5 does not.
    struct Case {
        const char* name;
        const char* reminder; // Value9
        const char* date1;    // nullptr: missing
        const char* date4;    // nullptr: as a fresh program folder has it
        const char* question; // nullptr: none asked
    } cases[] = {
        {"off", "0", "2020-01-01", "2", nullptr},
        {"5 days, period 7", "1", "2026-12-08", "7", nullptr},
        {"5 days, period 5", "1", "2026-12-08", "5",
         "您好，已经好长时间不升级了。\r请问是否现在立即升级？"},
        {"never updated", "1", nullptr, "7", "请问是否现在立即升级？"},
        {"stored as 0", "1", "0", "7", "您好，已经好长时间不升级了。\r请问是否现在立即升级？"},
        {"period x", "1", "2026-12-12", "x",
         "您好，已经好长时间不升级了。\r请问是否现在立即升级？"},
        // A date ahead counts whole days too: from its midnight back to noon today is 4.5.
        {"5 days ahead, period 5", "1", "2026-12-18", "5", nullptr},
        {"5 days ahead, period 4", "1", "2026-12-18", "4",
         "您好，已经好长时间不升级了。\r请问是否现在立即升级？"},
        {"updated today, default period", "1", "2026-12-13", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        // Each case gets a fresh rig so that no setting carries over.
        ConsoleRig rig;
        rig.ini("setting.ini", "set", "Value9", c.reminder);
        if (c.date1) rig.ini("up.ini", "Ver", "date1", c.date1);
        if (c.date4) rig.ini("up.ini", "Ver", "date4", c.date4);
        auto& m = rig.open();
        // The only answer is No, so every case that asks still goes on to start the scan.
        rig.dialogs.answers = {false};
        m.quickScan(true);
        if (c.question) {
            ASSERT_EQ(rig.dialogs.shown.size(), 1u) << c.name;
            EXPECT_EQ(rig.dialogs.shown[0].text, c.question) << c.name;
            EXPECT_EQ(rig.dialogs.shown[0].title, "温馨提示") << c.name;
        } else {
            EXPECT_TRUE(rig.dialogs.shown.empty()) << c.name;
        }
        // Whether or not it asked, exactly one scanner start must be recorded.
        ASSERT_EQ(rig.launcher.started.size(), 1u) << c.name << ": No starts the scan";
    }
    ConsoleRig yes; // Yes: the update tab instead of the scan
    yes.ini("up.ini", "Ver", "date1", "2026-01-01");
    yes.ini("up.ini", "Ver", "date4", "5");
    auto& m = yes.open();
    yes.dialogs.answers = {true};
    // With Yes the scan is not started and the update tab is selected.
    m.fullScan(true);
    EXPECT_TRUE(yes.launcher.started.empty());
    EXPECT_EQ(m.view().tab, UpdateTab);
    m.fullScan(false); // the tray never reminds
    EXPECT_EQ(yes.launcher.started.size(), 1u);
}

TEST(Console, ScansRecordTheirModeAndStartTheScanner) {
    ConsoleRig rig;
    // Drives D:, E: and F: are a cdrom, a removable and a remote drive, to show which drive types
    // the full scan takes.
    rig.ini("product.ini", "drives", "D", (rig.dir / "cd").string());
    rig.ini("product.ini", "drives", "D.type", "cdrom");
    rig.ini("product.ini", "drives", "E", (rig.dir / "usb").string());
    rig.ini("product.ini", "drives", "E.type", "removable");
    rig.ini("product.ini", "drives", "F", (rig.dir / "net").string());
    rig.ini("product.ini", "drives", "F.type", "remote");
    auto& m = rig.open();
    EXPECT_EQ(m.view().scans.date, "未扫描");
    EXPECT_EQ(m.view().scans.mode, "未扫描");
    struct Case {
        void (ConsoleModel::*scan)(bool);
        const char* argument;
        const char* mode;
        const char* roots;
    } cases[] = {
        {&ConsoleModel::quickScan, "a", "快速扫描", "C:\\windows\r\n"},
        {&ConsoleModel::fullScan, "c", "全盘扫描", "C:\r\nE:\r\n"},
    };
    // The quick scan roots at the Windows folder, while the full scan lists only C: and the
    // removable E:, leaving out the cdrom and the remote drive. Each root goes to path.ls on its
    // own CRLF line before the scanner starts.
    for (const auto& c : cases) {
        rig.launcher.started.clear();
        (m.*c.scan)(false);
        ASSERT_EQ(rig.launcher.started.size(), 1u);
        EXPECT_EQ(rig.launcher.started[0].program, rig.folder / "VeskarScanner");
        // The scanner gets one argument: "a" for the quick scan, "c" for the full scan.
        EXPECT_EQ(rig.launcher.started[0].arguments, Lines{c.argument});
        EXPECT_EQ(m.view().scans.date, "2026-12-13");
        EXPECT_EQ(m.view().scans.mode, c.mode);
        EXPECT_EQ(test::readAll(rig.folder / "path.ls"), c.roots);
    }
    bool shown = false;
    // The hook stands in for the custom-folders dialog and returns without starting anything, yet
    // the mode is still recorded in the view and in Scan.ini.
    m.showCustomFolders = [&] { shown = true; }; // closed without starting
    m.customScan(false);
    EXPECT_TRUE(shown);
    EXPECT_EQ(m.view().scans.mode, "自定义扫描");
    EXPECT_EQ(readProfileString(rig.folder / "Scan.ini", "Scan", "mode"), "自定义扫描");
}

// A hand-off file that can't be written would make the started program act on an old one:
// the user is told and nothing starts (path.ls, then SF.txt of the snapshot tab).
TEST(Console, NothingStartsWhenItsHandOffFileCanNotBeWritten) {
    ConsoleRig rig;
    // A folder where path.ls should be makes its write fail the same way for both scans.
    fs::create_directories(rig.folder / "path.ls"); // a folder in the file's place
    auto& m = rig.open();
    for (auto scan : {&ConsoleModel::quickScan, &ConsoleModel::fullScan}) {
        rig.dialogs.shown.clear();
        (m.*scan)(false);
        EXPECT_TRUE(rig.launcher.started.empty());
        ASSERT_EQ(rig.dialogs.shown.size(), 1u);
        EXPECT_EQ(rig.dialogs.shown[0].text,
                  "无法写入 程序文件夹中的 path.ls：这是一个文件夹，不是文件\r\n扫描没有启动。");
        EXPECT_EQ(m.view().scans.mode, "未扫描") << "no scan was started";
    }

    // The custom scan's dialog: its start button keeps the dialog open and starts nothing.
    rig.dialogs.shown.clear();
    m.customFolders().addFolder("C:\\windows");
    // saveForStart returns false so that the dialog stays open; its message names the folder list,
    // not a file.
    EXPECT_FALSE(m.customFolders().saveForStart());
    ASSERT_EQ(rig.dialogs.shown.size(), 1u);
    EXPECT_EQ(rig.dialogs.shown[0].text,
              "无法保存要扫描的文件夹列表：这是一个文件夹，不是文件\r\n扫描没有启动。");

    fs::create_directories(rig.folder / "SF.txt");
    // One ticked row, so that there is something to report.
    m.snapshot().rows().append(TickedPath{"C:\\windows\\new.exe", true, {}});
    rig.dialogs.shown.clear();
    m.snapshot().reportTicked();
    EXPECT_TRUE(rig.launcher.started.empty());
    ASSERT_EQ(rig.dialogs.shown.size(), 1u);
    EXPECT_EQ(rig.dialogs.shown[0].text,
              "无法写入 程序文件夹中的 SF.txt：这是一个文件夹，不是文件\r\n没有上报。");
    fs::remove(rig.folder / "SF.txt");
    // With the folder gone, SF.txt is written and the reporting program is started with the
    // argument "ok".
    m.snapshot().reportTicked();
    ASSERT_EQ(rig.launcher.started.size(), 1u);
    EXPECT_EQ(rig.launcher.started[0].arguments, Lines{"ok"});
}

TEST(Console, VersionLabels) {
    ConsoleRig rig;
    // An up1 of "0" reads as never updated, and up3 is shown as the software version.
    rig.ini("up.ini", "Ver", "up1", "0");
    rig.ini("up.ini", "Ver", "up3", "4.3.1");
    auto& m = rig.open();
    EXPECT_EQ(m.view().versions.signatures, "未升级");
    EXPECT_EQ(m.view().versions.signaturesDate, "No Update Run");
    EXPECT_EQ(m.view().versions.software, "4.3.1");
    EXPECT_EQ(m.view().versions.snapshot, "还未创建快照");
    // An empty LibExt38.db counts as a snapshot with an unknown time; RefreshVersionLabels reads
    // the labels straight from the folder, without the model.
    test::TempDir::writeAt(rig.folder / "lib/LibExt38.db", "");
    EXPECT_EQ(RefreshVersionLabels(rig.folder).snapshot, "已经创建，时间未知");
}

TEST(Console, SettingsLoadSaveAndReset) {
    ConsoleRig rig;
    rig.ini("setting.ini", "set", "Value2", "0");
    // "0x0" reads as 0, so the option is unchecked just like with "0".
    rig.ini("setting.ini", "set", "Value3", "0x0");
    rig.ini("setting.ini", "set", "Value4", "x"); // no integer: checked
    rig.ini("up.ini", "Ver", "date4", "7");
    auto& m = rig.open();
    auto& s = m.settings();
    // With automatic updates off, start-up does not arm the update timer.
    EXPECT_FALSE(m.view().updateTimerArmed);
    EXPECT_FALSE(s.checked(Option::AutoUpdate));
    EXPECT_FALSE(s.checked(Option::SkipLarge));
    EXPECT_TRUE(s.checked(Option::ExecutablesOnly));
    // The period comes from date4 in up.ini.
    EXPECT_EQ(s.period, 7);
    for (auto& info : Options)
        s.checked(info.option) = false;
    // reset changes only the options in memory; the file gets them on the next save.
    s.reset();
    for (auto& info : Options) {
        bool expected = info.option != Option::SkipLarge &&
                        info.option != Option::ExecutablesOnly && info.option != Option::Heuristic;
        EXPECT_EQ(s.checked(info.option), expected) << info.key;
    }
    EXPECT_EQ(test::readAll(rig.folder / "setting.ini").find("Value1"), std::string::npos)
        << "reset writes nothing";
    s.checked(Option::Autostart) = false;
    s.period = 5;
    s.save();
    // Keys already in setting.ini (Value2 to Value4) keep their places, and the others are
    // appended after them in the order save writes them.
    auto lines = *readAnsiLines(rig.folder / "setting.ini");
    Lines keys;
    for (const auto& line : lines)
        if (line.starts_with("Value")) keys.push_back(line);
    EXPECT_EQ(keys, (Lines{"Value2=1", "Value3=0", "Value4=0", "Value1=1", "Value7=0", "Value8=1",
                           "Value9=1", "Value6=0"}));
    // The period is saved as date4 in up.ini, not in setting.ini.
    EXPECT_EQ(readProfileString(rig.folder / "up.ini", "Ver", "date4"), "5");
    EXPECT_EQ(rig.dialogs.shown.back().text, "已经保存设置选项!");
    ConsoleRig unreadable; // a period that is no number: no selection, start-up goes on
    unreadable.ini("up.ini", "Ver", "date4", "x");
    // A period that does not parse leaves the period empty instead of stopping start-up.
    EXPECT_FALSE(unreadable.open().settings().period);
    // An empty box saves no period: `date4=` would make every scan ask for an update.
    unreadable.open().settings().save();
    EXPECT_EQ(readProfileString(unreadable.folder / "up.ini", "Ver", "date4"), "x");

    ConsoleRig fresh; // a fresh program folder starts with the default period
    // A fresh program folder already holds date4=7.
    EXPECT_EQ(readProfileString(fresh.folder / "up.ini", "Ver", "date4"), "7");
    EXPECT_EQ(fresh.open().settings().period, 7);
}

// Temporaries of writes killed earlier are removed by the next start (and setting.ini's by
// the next save); the user's own files with like names stay.
TEST(Console, StartAndSaveRemoveStaleTemporaries) {
    ConsoleRig rig;
    auto& m = rig.open();
    // Leftovers of killed writes: a dot, the file's name and a six-character suffix.
    for (const char* name : {".setting.ini.a1B2c3", ".up.ini.Zz09aB", ".Scan.ini.q1w2e3"})
        test::TempDir::writeAt(rig.folder / name, "killed");
    // A four-letter suffix does not have the temporaries' shape, so this file must stay.
    test::TempDir::writeAt(rig.folder / ".setting.ini.keep", "not ours");
    // Saving the settings clears only setting.ini's temporaries.
    m.settings().save();
    EXPECT_FALSE(fs::exists(rig.folder / ".setting.ini.a1B2c3"));
    EXPECT_TRUE(fs::exists(rig.folder / ".up.ini.Zz09aB")) << "up.ini's wait for a start";
    // A second open, as a restart would do, clears those of up.ini and Scan.ini.
    rig.open();
    EXPECT_FALSE(fs::exists(rig.folder / ".up.ini.Zz09aB"));
    EXPECT_FALSE(fs::exists(rig.folder / ".Scan.ini.q1w2e3"));
    EXPECT_TRUE(fs::exists(rig.folder / ".setting.ini.keep"));
}

TEST(Console, AutostartEntry) {
    test::TempDir dir;
    auto folder = dir / "autostart";
    // The path has a space and a $ to show how Exec quotes it.
    fs::path program = "/opt/Veskar $x/Veskar ZazeDaduroz";
    ASSERT_TRUE(SetAutostart(folder, program, true));
    auto entry = folder / "Veskar ZazeDaduroz.desktop";
    std::string text = test::readAll(entry);
    // The path is quoted, the $ appears as \\$ inside the quotes, and /EN follows so that an
    // autostart opens hidden in the tray.
    EXPECT_NE(text.find("Exec=\"/opt/Veskar \\\\$x/Veskar ZazeDaduroz\" /EN\n"), std::string::npos)
        << text;
    test::TempDir::writeAt(entry, "the user's own entry");
    // Turning autostart on leaves an existing entry as it is.
    ASSERT_TRUE(SetAutostart(folder, program, true));
    EXPECT_EQ(test::readAll(entry), "the user's own entry") << "an existing entry stays";
    ASSERT_TRUE(SetAutostart(folder, program, false));
    EXPECT_FALSE(fs::exists(entry));
    EXPECT_TRUE(SetAutostart(folder, program, false)) << "a missing entry is no error";

    ConsoleRig rig; // a folder that can't be written stops the save with a message
    fs::create_directories(rig.dir / "autostart");
    // Everything open to an ordinary user but the autostart folder.
    fs::permissions(rig.dir.path(), fs::perms::all);
    for (auto& e : fs::recursive_directory_iterator(rig.dir.path()))
        fs::permissions(e.path(), fs::perms::all);
    ::chmod((rig.dir / "autostart").c_str(), 0555);
    // Root ignores mode bits, so the check runs as an ordinary user.
    bool stopped = test::runUnprivileged([&] {
        auto& m = rig.open();
        m.settings().save();
        // Success means one message naming the entry, and Value7 in setting.ini read as 1
        // afterwards.
        return rig.dialogs.shown.size() == 1 &&
               rig.dialogs.shown[0].text.find("Veskar ZazeDaduroz.desktop") != std::string::npos &&
               readProfileString(rig.folder / "setting.ini", "set", "Value7") == "1";
    });
    EXPECT_TRUE(stopped);
}

TEST(Console, ShellMenuRegistration) {
    test::TempDir dir;
    auto log = dir / "calls";
    ::setenv("VESKAR_SHELLMENU_LOG", log.c_str(), 1);
    fs::path full = VESKAR_SHELLMENU_FULL;
    fs::path half = VESKAR_SHELLMENU_HALF;
    EXPECT_TRUE(RegisterShellMenu(full));
    EXPECT_TRUE(UnregisterShellMenu(full));
    EXPECT_TRUE(RegisterShellMenu(half));
    // The half library can be registered but has no unregister entry point.
    EXPECT_FALSE(UnregisterShellMenu(half)) << "no such entry point";
    EXPECT_FALSE(RegisterShellMenu(dir / "missing.dll"));
    test::TempDir::writeAt(dir / "broken.dll", "not a library");
    EXPECT_FALSE(RegisterShellMenu(dir / "broken.dll"));
    // Only calls that reached a library are logged; the missing and the broken library add
    // nothing.
    EXPECT_EQ(test::readAll(log), "register\nunregister\nregister\n");
    ::unsetenv("VESKAR_SHELLMENU_LOG");
}

TEST(Console, HistoryView) {
    struct Case {
        const char* name;
        std::size_t lines;
        std::size_t rowsAtStart;
    } sizes[] = {{"999 lines", 999, 999}, {"1000 lines", 1000, 0}};
    for (const auto& c : sizes) {
        ConsoleRig rig;
        Lines history(c.lines, "木马(X),C:\\a.exe,2026-12-13");
        ASSERT_TRUE(writeAnsiLines(rig.folder / "his.log", history));
        auto& m = rig.open();
        EXPECT_EQ(m.history().rows().size(), c.rowsAtStart) << c.name;
        m.history().load();
        EXPECT_EQ(m.history().rows().size(), c.lines) << c.name;
    }
    ConsoleRig rig;
    // The first line has a comma inside its path. Fields are split at every comma, so the path
    // reads "C:\\a" and the date "b.exe". The second line has too few fields and stops the
    // filling.
    ASSERT_TRUE(
        writeAnsiLines(rig.folder / "his.log", {"木马(X),C:\\a,b.exe,2026-12-13", "short line",
                                                "木马(Y),C:\\c.exe,2026-12-13"}));
    auto& m = rig.open();
    ASSERT_EQ(m.history().rows().size(), 1u) << "a short line ends the filling";
    EXPECT_EQ(m.history().rows()[0].path, "C:\\a");
    EXPECT_EQ(m.history().rows()[0].date, "b.exe");
    // At start (also at log-on) no message box comes before the window: the tab tells.
    EXPECT_TRUE(rig.dialogs.shown.empty());
    EXPECT_EQ(m.history().problem(), "his.log 第 2 行格式不对：short line");
    m.history().load(); // "刷新" pressed: the message too
    ASSERT_EQ(rig.dialogs.shown.size(), 1u);
    EXPECT_EQ(rig.dialogs.shown[0].text, "his.log 第 2 行格式不对：short line");
    // copyText gives the file's lines as stored, the bad line included, each ending in CRLF.
    EXPECT_EQ(m.history().copyText(),
              "木马(X),C:\\a,b.exe,2026-12-13\r\nshort line\r\n木马(Y),C:\\c.exe,2026-12-13\r\n");
    // clear empties his.log to zero bytes and drops the problem message.
    m.history().clear();
    EXPECT_EQ(fs::file_size(rig.folder / "his.log"), 0u);
    EXPECT_TRUE(m.history().rows().empty());
    EXPECT_FALSE(m.history().problem());

    ConsoleRig unreadable; // his.log that can't be read: named in Chinese, in the tab
    // A folder where his.log should be makes its read fail at start-up.
    fs::create_directories(unreadable.folder / "his.log");
    auto& u = unreadable.open();
    EXPECT_TRUE(unreadable.dialogs.shown.empty());
    EXPECT_EQ(u.history().problem(), "无法读取 程序文件夹中的 his.log：这是一个文件夹，不是文件");
}

TEST(Console, InfoDialogEndsOnTheFirstTab) {
    ConsoleRig rig;
    auto& m = rig.open();
    m.selectTab(HistoryTab);
    m.selectTab(9); // ignored
    EXPECT_EQ(m.view().tab, HistoryTab);
    // Showing the info dialog uses the given title and switches back to the scan tab.
    m.showInfoDialog("升级", "已经是最新版本");
    EXPECT_EQ(m.view().tab, ScanTab);
    EXPECT_EQ(rig.dialogs.shown.back().title, "升级");
}
