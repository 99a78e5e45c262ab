/*
 * Exercises the update check as a whole and piece by piece: version numbers and their comparison,
 * the fetch, unpack and record path of each release package, the outcome and dialog of every kind
 * of failure, and the console and command-line front ends built on the same check. Each test
 * builds a fresh UpdateRig, so its program folder, local server, signing key and up.ini start from
 * the same recorded versions. A test first publishes a manifest and the packages it wants,
 * optionally sets server rules, then runs one or more checks. Server request lists, recorded
 * up.ini keys, folder contents and rows are then compared.
 */
#include "UpdateRig.h"

using namespace veskar;
using namespace veskar::console;
namespace fs = std::filesystem;
using test::ConsoleUpdateRig;
using test::Lines;
using test::UpdateRig;

// versionNumber drops the dot and reads the remaining digits as one integer, so "2.0918" gives
// 20918 and "2.1" gives 21. A minus sign is kept. Any other character gives no number. Eighteen
// digits still give a number, but nineteen give none, even though that value would fit in 64 bits.
TEST(UpdateVersions, NumbersAndComparison) {
    struct {
        const char* text;
        std::optional<std::int64_t> number;
    } numbers[] = {{"2.0918", 20918},
                   {"2.1", 21},
                   {"4.1", 41},
                   {"-3", -3},
                   {"", std::nullopt},
                   {"未升级", std::nullopt},
                   {"No Update Run", std::nullopt},
                   {"1.2a", std::nullopt},
                   {"123456789012345678", 123456789012345678},
                   {"1234567890123456789", std::nullopt},
                   {"123456789012345678901234567890", std::nullopt}};
    for (const auto& n : numbers)
        EXPECT_EQ(versionNumber(n.text), n.number) << n.text;

    using Recorded = std::array<std::string, 5>;
    // These match the versions every UpdateRig records at construction.
    Recorded installed{"2.0918", "1.2", "4.1", "1.0", "1.0"};
    // CompareVersions returns one character per release line, '2' where the manifest is newer and
    // '1' where it is not. A manifest with fewer than five lines, or a recorded first line that is
    // not a number, gives all '1'. An unreadable manifest line stops the comparison there. Unlike
    // versionNumber, it compares digit strings of any length as numbers, so leading zeros,
    // twenty-two-digit values and negatives order as integers.
    struct {
        Lines manifest;
        Recorded recorded;
        const char* result;
    } cases[] = {
        {{"2.0920", "1.2", "4.1", "1.0", "1.0"}, installed, "21111"},
        {{"2.0918", "1.2", "4.1", "1.0", "1.0"}, installed, "11111"},
        {{"2.0920", "1.2", "4.2", "1.0", "1.0"}, installed, "21211"},
        {{"2.0920", "1.2", "4.1", "1.0"}, installed, "11111"},     // four lines
        {{"2.1", "1.2", "4.1", "1.0", "1.0"}, installed, "11111"}, // 21 < 20918
        {{"2.0920", "1.3", "4.2", "1.1", "1.1"}, {"未升级", "1.2", "4.1", "1.0", "1.0"}, "11111"},
        {{"2.0920", "x", "4.2", "1.1", "1.1"}, installed, "21111"}, // stops at line 2
        {{"2.0920", "1.3", "4.2", "1.1", "1.1", "more", "lines"}, installed, "22222"},
        // Versions of any length compare as numbers.
        {{"999999999999999999999", "1.3", "4.1", "1.0", "1.0"}, installed, "22111"},
        {{"2.0920", "1.2", "4.1", "1.0", "1.0"},
         {"10000000000000000000000", "1.2", "4.1", "1.0", "1.0"},
         "11111"},
        {{"0002.0920", "1.2", "4.1", "1.0", "1.0"}, installed, "21111"}, // leading zeros
        {{"1234567890123456789012", "1.2", "4.1", "1.0", "1.0"},
         {"1234567890123456789011", "1.2", "4.1", "1.0", "1.0"},
         "21111"},
        {{"-5", "1.2", "4.1", "1.0", "1.0"}, {"-7", "1.2", "4.1", "1.0", "1.0"}, "21111"},
    };
    // The first manifest line is printed on failure because it tells most cases apart.
    for (const auto& c : cases)
        EXPECT_EQ(CompareVersions(c.manifest, c.recorded), c.result) << c.manifest[0];
}

// The manifest uses CRLF line ends, so the check must read lines ending in "\r\n" as well as plain
// "\n".
TEST(UpdateCheck, OnlyTheNewerDataPackageIsFetchedUnpackedAndRecorded) {
    UpdateRig rig;
    rig.manifest("2.0920\r\n1.2\r\n4.1\r\n1.0\r\n1.0\r\n");
    // Library lists load whatever they hold, so the new store passes its test load.
    rig.publish("data/data.7z", {{"lib1.dat", "new signatures"}, {"sub/lib2.dat", "names"}});
    // The older content is already in place, so the check must overwrite it, not just add to the
    // folder.
    test::TempDir::writeAt(rig.folder / "data/lib1.dat", "old signatures");
    auto outcome = rig.check();
    EXPECT_EQ(outcome.end, UpdateEnd::Updated);
    // Only the newer first line's package and its signature follow the manifest and its signature.
    // The other four lines are equal, so nothing else is fetched.
    EXPECT_EQ(rig.server.requests(),
              (Lines{"/ver/up.txt", "/ver/up.txt.sig", "/data/data.7z", "/data/data.7z.sig"}));
    EXPECT_EQ(test::readAll(rig.folder / "data/lib1.dat"), "new signatures");
    // The member was packed under sub/ but lands directly in data, so folders inside the archive
    // are not kept.
    EXPECT_EQ(test::readAll(rig.folder / "data/lib2.dat"), "names");
    EXPECT_EQ(rig.recorded("up1"), "2.0920");
    // Date1 takes the fixed clock's day. Only the updated line's version moves, and up2 keeps its
    // old value.
    EXPECT_EQ(rig.recorded("Date1"), "2026-12-13");
    EXPECT_EQ(rig.recorded("up2"), "1.2");
    EXPECT_EQ(rig.rows(), Lines{"升级木马库"});
    ASSERT_TRUE(outcome.dialog);
    EXPECT_EQ(outcome.dialog->caption, "温馨提示");
    EXPECT_EQ(outcome.dialog->text, "恭喜，已经成功升级。");
    EXPECT_TRUE(outcome.dialog->information);
    EXPECT_EQ(outcome.finalRow, "恭喜，已经成功升级。");
    // The outcome carries the success dialog instead of showing it through the dialogs object,
    // which stays empty.
    EXPECT_TRUE(rig.dialogs.shown.empty());
    EXPECT_EQ(rig.log.rows()[0].time.substr(0, 10), "2026-12-13");
}

TEST(UpdateCheck, EveryPackageGoesToItsFolder) {
    UpdateRig rig;
    // Lines two, four and five are newer here, and line three is not. Four packages are fetched,
    // and no installer is.
    rig.manifest("2.0920\n1.3\n4.1\n1.1\n1.1\n");
    rig.publish("data/data.7z", {{"d.dat", "d"}});
    rig.publish("data/updata.7z", {{"p.txt", "p"}});
    rig.publish("data/lib.7z", {{"l.db", "l"}});
    rig.publish("data/deep.7z", {{"k.dat", "k"}});
    // The lib folder is removed first to show that the check creates a missing target folder.
    fs::remove_all(rig.folder / "lib"); // created when missing
    EXPECT_EQ(rig.check().end, UpdateEnd::Updated);
    EXPECT_EQ(test::readAll(rig.folder / "data/d.dat"), "d");
    // updata.7z unpacks into the program folder itself. lib.7z and deep.7z go to lib and deep.
    EXPECT_EQ(test::readAll(rig.folder / "p.txt"), "p");
    EXPECT_EQ(test::readAll(rig.folder / "lib/l.db"), "l");
    EXPECT_EQ(test::readAll(rig.folder / "deep/k.dat"), "k");
    // Date2 is written beside the second line's version, as Date1 is for the first.
    EXPECT_EQ((Lines{rig.recorded("up1"), rig.recorded("up2"), rig.recorded("Date2"),
                     rig.recorded("up4"), rig.recorded("up5")}),
              (Lines{"2.0920", "1.3", "2026-12-13", "1.1", "1.1"}));
    EXPECT_EQ(rig.rows().size(), 4u);
}

TEST(UpdateCheck, NothingNewer) {
    // The second manifest has newer values but only four lines, so it counts as nothing newer and
    // fetches nothing past the manifest.
    for (const char* manifest : {"2.0918\n1.2\n4.1\n1.0\n1.0\n", "2.0920\n1.3\n4.1\n1.1\n"}) {
        UpdateRig rig;
        rig.manifest(manifest);
        auto outcome = rig.check();
        EXPECT_EQ(outcome.end, UpdateEnd::UpToDate);
        EXPECT_EQ(rig.server.requests(), (Lines{"/ver/up.txt", "/ver/up.txt.sig"}));
        ASSERT_TRUE(outcome.dialog);
        EXPECT_EQ(outcome.dialog->caption, "温馨提示!");
        EXPECT_EQ(outcome.dialog->text, "没有可升级信息. 现在已经是最新版本");
        EXPECT_EQ(outcome.finalRow, "现在已经是最新版本。");
    }
    UpdateRig rig; // "0" reads as "未升级": nothing counts as newer
    // Only up1 is rewritten. With it unreadable as a number, even the newer later lines count as
    // not newer.
    rig.record({"0"});
    rig.manifest("2.0920\n1.3\n4.2\n1.1\n1.1\n");
    EXPECT_EQ(rig.check().end, UpdateEnd::UpToDate);
}

TEST(UpdateCheck, NewerSoftwareFetchesOnlyTheVerifiedInstaller) {
    UpdateRig rig;
    // The third line, the software, is newer. With installSoftware set, the installer replaces the
    // data fetch even though data.7z is newer too.
    rig.manifest("2.0920\n1.2\n4.2\n1.0\n1.0\n");
    rig.publish("data/data.7z", {{"d.dat", "d"}});
    rig.publishRaw("upsoft/veskarsetup.exe", "MZ the installer");
    auto outcome = rig.check();
    EXPECT_EQ(outcome.end, UpdateEnd::InstallerReady);
    // The installer is saved under Temp in the program folder. up1 stays as it was, because the
    // data package was not installed.
    EXPECT_EQ(outcome.installer, rig.folder / "Temp/veskarsetup.exe");
    EXPECT_EQ(test::readAll(outcome.installer), "MZ the installer");
    EXPECT_EQ(rig.server.requests(),
              (Lines{"/ver/up.txt", "/ver/up.txt.sig", "/upsoft/veskarsetup.exe",
                     "/upsoft/veskarsetup.exe.sig"}));
    EXPECT_EQ(rig.rows(), Lines{"软件升级"});
    EXPECT_EQ(rig.recorded("up1"), "2.0918");

    // A badly signed installer is never handed on to be started.
    rig.publishRaw("upsoft/veskarsetup.exe", "MZ the installer");
    test::TempDir::writeAt(rig.server.root() / "upsoft/veskarsetup.exe", "MZ tampered");
    outcome = rig.check();
    EXPECT_EQ(outcome.end, UpdateEnd::PackageFailed);
    EXPECT_TRUE(outcome.installer.empty());
    EXPECT_EQ(rig.dialogs.shown.back().text, "未知错误! 请重新升级。");

    // With installSoftware off, the check installs the data and only reports the software version.
    rig.settings.installSoftware = false; // the command line names it and fetches the data
    outcome = rig.check();
    EXPECT_EQ(outcome.end, UpdateEnd::Updated);
    EXPECT_EQ(outcome.softwareVersion, "4.2");
    EXPECT_EQ(rig.recorded("up1"), "2.0920");
}

TEST(UpdateCheck, FailedPackagesRecordNothingAndEndInFailure) {
    struct Case {
        const char* name;
        const char* rules;
        // Only signature failures and a missing Content-Length show the dialog through the dialogs
        // object. The other failures carry it only in the outcome.
        bool told; // "未知错误! 请重新升级。" is shown
    } cases[] = {
        {"missing signature", R"({"/data/data.7z.sig": {"status": 404}})", true},
        {"bad signature", "{}", true},
        {"no Content-Length", R"({"/data/data.7z": {"no_length": true}})", true},
        {"Content-Length larger than the body", R"({"/data/data.7z": {"length": 99999}})", false},
        {"404", R"({"/data/data.7z": {"status": 404}})", false},
        {"500", R"({"/data/data.7z": {"status": 500}})", false},
        {"redirect loop", R"({"/data/data.7z": {"redirect": "/data/data.7z"}})", false},
        {"stall", R"({"/data/data.7z": {"stall": true}})", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateRig rig;
        rig.manifest("2.0920\n1.2\n4.1\n1.0\n1.0\n");
        rig.publish("data/data.7z", {{"d.dat", "new"}});
        // 64 bytes of 'x' replace a valid signature, so the file is present but does not verify.
        if (std::string(c.name) == "bad signature")
            test::TempDir::writeAt(rig.server.root() / "data/data.7z.sig", std::string(64, 'x'));
        // The JSON rules make the test server answer the named path with a status, a false length,
        // a redirect to itself, or a stall.
        rig.server.setRules(c.rules);
        auto outcome = rig.check();
        EXPECT_EQ(outcome.end, UpdateEnd::PackageFailed);
        // No failure leaves a member of the package in the data folder or a changed record.
        EXPECT_FALSE(fs::exists(rig.folder / "data/d.dat"));
        EXPECT_EQ(rig.recorded("up1"), "2.0918");
        EXPECT_EQ(rig.recorded("Date1"), "none");
        ASSERT_TRUE(outcome.dialog);
        EXPECT_FALSE(outcome.dialog->information);
        EXPECT_NE(outcome.finalRow, "恭喜，已经成功升级。");
        bool told =
            !rig.dialogs.shown.empty() && rig.dialogs.shown.back().text == "未知错误! 请重新升级。";
        EXPECT_EQ(told, c.told);
        // The next check offers the package again.
        rig.server.setRules("{}");
        rig.publish("data/data.7z", {{"d.dat", "new"}});
        EXPECT_EQ(rig.check().end, UpdateEnd::Updated);
        EXPECT_EQ(rig.recorded("up1"), "2.0920");
    }
}

TEST(UpdateCheck, BadPackagesAreNeverUnpackedOutsideTheirFolder) {
    UpdateRig rig;
    rig.manifest("2.0920\n1.2\n4.1\n1.1\n1.0\n");
    // data.7z is signed but not an archive. lib.7z is a real archive whose member is renamed to
    // climb two folders up.
    rig.publishRaw("data/data.7z", "signed, but no 7z archive");
    rig.publish("data/lib.7z", {{"x", "escaped?"}});
    auto r = test::runProcess(
        {"7z", "rn", "-bd", (rig.server.root() / "data/lib.7z").string(), "x", "../../x"});
    ASSERT_EQ(r.status, 0) << r.out;
    rig.sign("data/lib.7z");
    auto outcome = rig.check();
    EXPECT_EQ(outcome.end, UpdateEnd::PackageFailed) << "data.7z can't be unpacked";
    EXPECT_EQ(rig.recorded("up1"), "2.0918");
    // lib.7z is installed and recorded even though data.7z failed, so each package is recorded on
    // its own.
    EXPECT_EQ(rig.recorded("up4"), "1.1");
    // The member's leading parent steps are dropped, and it lands inside lib under its last name.
    EXPECT_EQ(test::readAll(rig.folder / "lib/x"), "escaped?");
    EXPECT_FALSE(fs::exists(rig.folder / "../x"));
}

TEST(UpdateCheck, ServerDownOrNoLibrary) {
    {
        UpdateRig rig;
        // With the server stopped, the manifest cannot be fetched, and the outcome carries the
        // connection dialog.
        rig.server.stop();
        auto outcome = rig.check();
        EXPECT_EQ(outcome.end, UpdateEnd::NoManifest);
        ASSERT_TRUE(outcome.dialog);
        EXPECT_EQ(outcome.dialog->caption, "提示");
        EXPECT_EQ(outcome.dialog->text, "出错啦，无法连接到服务器，请检查是否有防火墙拦截了....");
        EXPECT_EQ(outcome.finalRow, "出错啦，无法连接到服务器。");
        // A quiet check gives the same end but no dialog and no final row.
        outcome = rig.check(true); // quiet: nothing shown, nothing listed
        EXPECT_EQ(outcome.end, UpdateEnd::NoManifest);
        EXPECT_FALSE(outcome.dialog);
        EXPECT_FALSE(outcome.finalRow);
        EXPECT_TRUE(rig.dialogs.shown.empty());
    }
    {
        UpdateRig rig;
        // With no 7z library, the check ends as NoManifest with the connection row, and nothing is
        // recorded.
        rig.settings.sevenZipLibrary = rig.dir / "missing/7z.so";
        rig.manifest("2.0920\n1.2\n4.1\n1.0\n1.0\n");
        rig.publish("data/data.7z", {{"d.dat", "new"}});
        auto outcome = rig.check();
        EXPECT_EQ(outcome.end, UpdateEnd::NoManifest);
        EXPECT_EQ(outcome.finalRow, "出错啦，无法连接到服务器。");
        EXPECT_EQ(rig.recorded("up1"), "2.0918");
    }
    {
        UpdateRig rig; // garbage and an empty manifest: nothing newer, nothing fetched
        // An empty manifest and one of exactly MaxManifestBytes bytes that parse to no versions
        // both end as nothing newer.
        for (std::string manifest : {std::string(), std::string(MaxManifestBytes, '\xff')}) {
            rig.manifest(manifest);
            EXPECT_EQ(rig.check().end, UpdateEnd::UpToDate);
        }
        // One byte over the bound, the manifest is not read, and the outcome names the size
        // problem.
        rig.manifest(std::string(MaxManifestBytes + 1, '1')); // past the bound: not read
        auto outcome = rig.check();
        EXPECT_EQ(outcome.end, UpdateEnd::NoManifest);
        EXPECT_EQ(outcome.manifestProblem, "the manifest is larger than 64 KiB");
    }
}

TEST(ConsoleUpdate, AutomaticCheckIsQuietAndRunsOnce) {
    ConsoleUpdateRig rig;
    rig.manifest("2.0918\n1.2\n4.1\n1.0\n1.0\n");
    // Startup arms the timer that later calls automaticUpdateCheck.
    EXPECT_TRUE(rig.model->view().updateTimerArmed);
    rig.model->automaticUpdateCheck();
    EXPECT_FALSE(rig.model->updateCheckEnabled()) << "the button is disabled meanwhile";
    // While a check runs, the button is disabled, and a second request starts nothing. Only two
    // requests reach the server.
    rig.model->checkForUpdates(); // a second check does not start
    rig.finish();
    // The automatic check runs once: finishing it disarms the timer. Being quiet, it shows no
    // dialog but still lists its row.
    EXPECT_FALSE(rig.model->view().updateTimerArmed);
    EXPECT_TRUE(rig.dialogs.shown.empty());
    EXPECT_EQ(rig.rows(), Lines{"现在已经是最新版本。"});
    EXPECT_EQ(rig.server.requests().size(), 2u); // the manifest and its signature

    // A check the user starts shows its dialog, then moves the view to the scan tab. Rows from
    // both checks stay in the list.
    rig.model->selectTab(UpdateTab); // the user's own check shows its dialog, then tab 0
    rig.model->checkForUpdates();
    rig.finish();
    ASSERT_EQ(rig.dialogs.shown.size(), 1u);
    EXPECT_EQ(rig.dialogs.shown[0].text, "没有可升级信息. 现在已经是最新版本");
    EXPECT_EQ(rig.model->view().tab, ScanTab);
    EXPECT_EQ(rig.rows().size(), 2u);
}

// A check whose work throws ends as an unfinished update, shown as that failure is: its
// warning and its row; the next check runs as usual.
TEST(ConsoleUpdate, ACheckThatThrowsEndsAsAnUnfinishedUpdate) {
    ConsoleUpdateRig rig;
    rig.manifest("2.0920\n1.2\n4.1\n1.0\n1.0\n");
    // The package has no signature, so the check fails and asks the dialogs object to show its
    // failure text.
    rig.publish("data/data.7z", {{"d.dat", "d"}}, false); // no signature: the check's dialog
    // ScriptedDialogs throws when asked to show this text. The console then reports an unfinished
    // update with its own warning and row.
    rig.dialogs.throwOn = "未知错误! 请重新升级。";
    rig.model->checkForUpdates();
    rig.finish();
    ASSERT_EQ(rig.dialogs.shown.size(), 1u);
    EXPECT_EQ(rig.dialogs.shown[0].title, "温馨提示");
    EXPECT_EQ(rig.dialogs.shown[0].text, "升级没有完成，请重新升级。");
    EXPECT_EQ(rig.dialogs.shown[0].icon, platform::DialogIcon::Warning);
    ASSERT_FALSE(rig.rows().empty());
    EXPECT_EQ(rig.rows().back(), "升级没有完成。");
    EXPECT_EQ(rig.recorded("up1"), "2.0918") << "nothing was installed";

    rig.dialogs.throwOn.clear();
    // Signing the same package afterwards lets the next check install it, so the throw left no
    // lasting state.
    rig.sign("data/data.7z");
    rig.model->checkForUpdates();
    rig.finish();
    EXPECT_EQ(rig.rows().back(), "恭喜，已经成功升级。");
    EXPECT_EQ(rig.recorded("up1"), "2.0920");
}

TEST(ConsoleUpdate, UpdatedLabelsAndTheInstallerEndsTheConsole) {
    ConsoleUpdateRig rig;
    rig.manifest("2.0920\n1.2\n4.1\n1.0\n1.0\n");
    rig.publish("data/data.7z", {{"d.dat", "d"}});
    // showUpdates switches to the update tab and starts a check. The signatures label shows the
    // new first-line version afterwards.
    rig.model->showUpdates();
    EXPECT_EQ(rig.model->view().tab, UpdateTab);
    rig.finish();
    EXPECT_EQ(rig.model->view().versions.signatures, "2.0920");
    EXPECT_EQ(rig.rows(), (Lines{"升级木马库", "恭喜，已经成功升级。"}));

    rig.manifest("2.0921\n1.2\n4.2\n1.0\n1.0\n");
    // The newer software line makes the next check fetch the installer. The console starts it
    // through the recording launcher, asks to quit, and accepts closing.
    rig.publishRaw("upsoft/veskarsetup.exe", "MZ setup");
    rig.model->checkForUpdates();
    rig.model->update().waitForJob();
    EXPECT_TRUE(rig.model->finishUpdate());
    ASSERT_EQ(rig.launcher.started.size(), 1u);
    EXPECT_EQ(rig.launcher.started[0].program, rig.folder / "Temp/veskarsetup.exe");
    EXPECT_TRUE(rig.model->view().quitRequested);
    EXPECT_TRUE(rig.model->acceptClose()) << "the console ends, not to the tray";
}

TEST(Veskarupdate, RowsLabelsAndExitStatus) {
    ConsoleUpdateRig rig; // its product.ini names the server and the key
    auto run = [&](std::vector<std::string> extra = {}) {
        std::vector<std::string> argv{VESKARUPDATE, "--program-folder", rig.folder.string()};
        argv.insert(argv.end(), extra.begin(), extra.end());
        return test::runProcess(argv);
    };
    // The command line reads the server and key from product.ini, which ConsoleUpdateRig wrote.
    // Rows are printed indented by two spaces, and labels follow them.
    rig.manifest("2.0920\n1.2\n4.1\n1.0\n1.0\n");
    rig.publish("data/data.7z", {{"d.dat", "d"}});
    auto r = run();
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("  升级木马库\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  恭喜，已经成功升级。\n"), std::string::npos);
    EXPECT_NE(r.out.find("木马库版本: 2.0920\n"), std::string::npos);

    // Newer software and newer data: the data is fetched, the software only named.
    rig.manifest("2.0921\n1.2\n4.2\n1.0\n1.0\n");
    rig.publish("data/data.7z", {{"d.dat", "d2"}});
    r = run({"--json"});
    EXPECT_EQ(r.status, 0) << r.err;
    // A Python one-liner reads the JSON lines and prints each kind, with its version or reason
    // where present, for one-line comparison.
    auto kinds = [](const std::string& out) {
        return test::runProcess(
                   {"python3", "-c",
                    "import json,sys\nrows=[json.loads(l) for l in sys.stdin.read().splitlines()]\n"
                    "print(' '.join(r['kind'] + ':' + r.get('version', r.get('reason', '')) "
                    "for r in rows))"},
                   out)
            .out;
    };
    EXPECT_EQ(kinds(r.out), "row: row: row: software:4.2 labels:\n") << r.out;
    EXPECT_EQ(test::readAll(rig.folder / "data/d.dat"), "d2");
    EXPECT_EQ(rig.recorded("up1"), "2.0921");
    // The command line names the newer software but does not save the installer.
    EXPECT_FALSE(fs::exists(rig.folder / "Temp/veskarsetup.exe"));

    // The same while the data package fails: exit 1, the reason named on stderr and in JSON.
    rig.manifest("2.0922\n1.2\n4.2\n1.0\n1.0\n"); // data.7z is still signed as 2.0921
    r = run({"--json"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("data.7z failed: statement-mismatch"), std::string::npos) << r.err;
    EXPECT_EQ(kinds(r.out), "row: row: row: row: failure:statement-mismatch software:4.2 labels:\n")
        << r.out;

    // The software line goes back to 4.1, so only the data fails, here with an HTTP 500 named on
    // stderr.
    rig.manifest("2.0922\n1.2\n4.1\n1.0\n1.0\n");
    rig.server.setRules(R"({"/data/data.7z": {"status": 500}})");
    r = run();
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("data.7z failed: http-status (HTTP 500)"), std::string::npos) << r.err;
    // With the server down, the manifest itself cannot be had. That exits 2, and the JSON holds
    // only a manifest record and the labels.
    rig.server.stop();
    r = run({"--json"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("could not be reached"), std::string::npos);
    EXPECT_EQ(kinds(r.out), "manifest: labels:\n") << r.out;
    // An unknown option also exits 2.
    EXPECT_EQ(run({"--bogus"}).status, 2);
}
