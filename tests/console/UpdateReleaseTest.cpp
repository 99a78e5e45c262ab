// The signed release: the manifest's signature, the statements that tie each package to its
// file and version, the staging and test load that keep a failed package out, the bounds,
// the lock and the command line's reports.
#include "UpdateRig.h"
#include "common/UpdateLock.h"
#include "platform/Launcher.h"

#include <sys/stat.h>

#include <thread>

using namespace veskar;
using namespace veskar::console;
namespace fs = std::filesystem;
using test::ConsoleUpdateRig;
using test::Files;
using test::filesOf;
using test::Lines;
using test::UpdateRig;

namespace {

// Names in the program folder that a finished check must not leave.
std::vector<std::string> leftovers(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::string name = entry.path().filename().string();
        // Any name with the staging prefix counts, whatever follows it, as does the journal by its
        // exact name. The scan is one level deep, so a staging folder is reported by its own name,
        // not its contents.
        if (name.starts_with(".veskar-stage-") || name == ".veskar-update.journal")
            names.push_back(name);
    }
    return names;
}

// True when any failure names this file with this reason. Other failures alongside it do not make
// it false, so callers check presence, not that it is the only failure.
bool failedWith(const UpdateOutcome& outcome, const std::string& file, FailureReason reason) {
    for (const auto& f : outcome.failures)
        if (f.file == file && f.reason == reason) return true;
    return false;
}

} // namespace

TEST(UpdateRelease, ReplayedOrSwappedPackagesAreRefusedAndTheDataStaysAsItWas) {
    struct Case {
        const char* name;
        // Each case swaps the server's files after a genuine 2.0920 install, so the check sees a
        // 2.0999 offer backed by a package that must not be accepted.
        std::function<void(UpdateRig&)> serve; // after the genuine 2.0920 release is out
        FailureReason reason;
    } cases[] = {
        {"the old package replayed under a newer version",
         [](UpdateRig& rig) { rig.manifest("2.0999\n1.2\n4.1\n1.0\n1.0\n"); },
         FailureReason::StatementMismatch},
        {"a signed deep.7z served as data.7z",
         [](UpdateRig& rig) {
             // deep.7z is signed as carrying 2.0999 under its own name. Its archive and signature
             // are then copied over data.7z, so the version fits but the file named in the
             // statement does not.
             rig.manifest("2.0999\n1.2\n4.1\n1.0\n1.0\n");
             rig.publish("data/deep.7z", {{"lib71.dat", "deep keys"}}, false);
             rig.sign("data/deep.7z", "2.0999");
             fs::copy_file(rig.server.root() / "data/deep.7z", rig.server.root() / "data/data.7z",
                           fs::copy_options::overwrite_existing);
             fs::copy_file(rig.server.root() / "data/deep.7z.sig",
                           rig.server.root() / "data/data.7z.sig",
                           fs::copy_options::overwrite_existing);
         },
         FailureReason::StatementMismatch},
        {"other bytes under a genuine statement",
         [](UpdateRig& rig) {
             rig.manifest("2.0999\n1.2\n4.1\n1.0\n1.0\n");
             rig.publish("data/data.7z", {{"d.dat", "new"}});
             // The statement signed for the first bytes is kept. Different bytes are then
             // published unsigned, and the old statement is put back. Name and version still
             // match, so only the signature over the bytes can fail.
             auto statement = test::readAll(rig.server.root() / "data/data.7z.sig");
             rig.publish("data/data.7z", {{"d.dat", "forged"}}, false);
             test::TempDir::writeAt(rig.server.root() / "data/data.7z.sig", statement);
         },
         FailureReason::Signature},
        {"an old-style signature of the bare bytes",
         [](UpdateRig& rig) {
             rig.manifest("2.0999\n1.2\n4.1\n1.0\n1.0\n");
             rig.publish("data/data.7z", {{"d.dat", "new"}}, false);
             // signFile signs the bare archive without a release statement, so no name or version
             // is bound to it.
             ASSERT_TRUE(signFile(rig.key, rig.server.root() / "data/data.7z"));
         },
         FailureReason::Signature},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh rig, so one case's swapped files cannot affect the next.
        UpdateRig rig;
        rig.manifest("2.0920\n1.2\n4.1\n1.0\n1.0\n");
        rig.publish("data/data.7z", {{"d.dat", "2.0920 data"}});
        // The genuine release is installed first, so a replayed or swapped package has installed
        // data to clobber.
        ASSERT_EQ(rig.check().end, UpdateEnd::Updated);
        Files before = filesOf(rig.folder / "data");
        c.serve(rig);
        auto outcome = rig.check();
        EXPECT_EQ(outcome.end, UpdateEnd::PackageFailed);
        EXPECT_TRUE(failedWith(outcome, "data.7z", c.reason));
        // The data folder must match the snapshot byte for byte, and up1 must still record the
        // genuine version.
        EXPECT_EQ(filesOf(rig.folder / "data"), before);
        EXPECT_EQ(rig.recorded("up1"), "2.0920");
        EXPECT_TRUE(rig.rows().back().starts_with("升级失败：data.7z，")) << rig.rows().back();
        EXPECT_EQ(rig.dialogs.shown.back().text, "未知错误! 请重新升级。");
        // The genuine 2.0999 is still offered and installed.
        rig.publish("data/data.7z", {{"d.dat", "2.0999 data"}});
        EXPECT_EQ(rig.check().end, UpdateEnd::Updated);
        EXPECT_EQ(test::readAll(rig.folder / "data/d.dat"), "2.0999 data");
        EXPECT_EQ(rig.recorded("up1"), "2.0999");
    }
}

TEST(UpdateRelease, AManifestWithoutItsSignatureIsNotActedOn) {
    struct Case {
        const char* name;
        std::function<void(UpdateRig&)> spoil;
    } cases[] = {
        {"missing", [](UpdateRig& rig) { fs::remove(rig.server.root() / "ver/up.txt.sig"); }},
        {"garbage",
         [](UpdateRig& rig) {
             // 64 bytes of 'x' stand where the signature belongs, so the file exists but cannot
             // verify.
             test::TempDir::writeAt(rig.server.root() / "ver/up.txt.sig", std::string(64, 'x'));
         }},
        {"another key",
         [](UpdateRig& rig) {
             // A second key is generated and signs the manifest. settings.publicKey belongs to the
             // rig's own key, so the signature cannot verify.
             auto other = rig.dir / "other.pem";
             ASSERT_TRUE(generateSigningKey(other));
             ASSERT_TRUE(signFile(other, rig.server.root() / "ver/up.txt"));
         }},
        {"changed after signing",
         [](UpdateRig& rig) {
             // writeAt rewrites the manifest but leaves the old .sig in place, unlike
             // rig.manifest, which signs again.
             test::TempDir::writeAt(rig.server.root() / "ver/up.txt",
                                    "2.0999\n1.2\n4.1\n1.0\n1.0\n");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateRig rig;
        rig.manifest("2.0920\n1.2\n4.1\n1.0\n1.0\n");
        rig.publish("data/data.7z", {{"d.dat", "new"}});
        c.spoil(rig);
        auto outcome = rig.check();
        EXPECT_EQ(outcome.end, UpdateEnd::ManifestRefused);
        // Only the manifest and its signature are requested. Nothing it names is fetched, and up1
        // keeps the rig's initial value.
        EXPECT_EQ(rig.server.requests(), (Lines{"/ver/up.txt", "/ver/up.txt.sig"}));
        EXPECT_EQ(rig.recorded("up1"), "2.0918");
        ASSERT_TRUE(outcome.dialog);
        EXPECT_FALSE(outcome.dialog->information);
        EXPECT_EQ(outcome.finalRow, "升级信息的签名无效。");
    }
}

TEST(UpdateRelease, AnOldIssuedDateIsReported) {
    struct Case {
        const char* manifest;
        int maxAgeDays;
        // With the rig's fixed clock and a 14-day bound, a date 14 days back is not stale and one
        // 15 days back is. A zero bound turns the report off. A date that cannot exist, or no date
        // line, reports nothing.
        bool stale;
    } cases[] = {
        {"2.0918\n1.2\n4.1\n1.0\n1.0\nissued=2026-11-01\n", 14, true},
        {"2.0918\n1.2\n4.1\n1.0\n1.0\nissued=2026-11-01\n", 0, false}, // 0: off
        {"2.0918\n1.2\n4.1\n1.0\n1.0\nissued=2026-11-29\n", 14, false},
        {"2.0918\n1.2\n4.1\n1.0\n1.0\nissued=2026-11-28\n", 14, true},
        {"2.0918\n1.2\n4.1\n1.0\n1.0\n", 14, false},                    // no date
        {"2.0918\n1.2\n4.1\n1.0\n1.0\nissued=2026-02-30\n", 14, false}, // no real date
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.manifest);
        UpdateRig rig;
        rig.settings.maxAgeDays = c.maxAgeDays;
        rig.manifest(c.manifest);
        auto outcome = rig.check();
        // The versions equal those recorded, so the check is up to date. The issued= line must not
        // be read as a sixth version.
        EXPECT_EQ(outcome.end, UpdateEnd::UpToDate) << "the sixth line is not a version";
        EXPECT_EQ(outcome.staleIssued.has_value(), c.stale);
        // A stale date is reported as the first row of the list.
        bool listed = !rig.rows().empty() && rig.rows()[0].starts_with("升级信息签发于 2026-11-");
        EXPECT_EQ(listed, c.stale);
    }
    // A stale manifest is still acted on: its newer package is installed and recorded, and
    // staleIssued is set as well.
    UpdateRig rig; // a stale manifest still brings what it offers
    rig.manifest("2.0920\n1.2\n4.1\n1.0\n1.0\nissued=2026-10-01\n");
    rig.publish("data/data.7z", {{"d.dat", "d"}});
    auto outcome = rig.check();
    EXPECT_EQ(outcome.end, UpdateEnd::Updated);
    EXPECT_TRUE(outcome.staleIssued);
    EXPECT_EQ(rig.recorded("up1"), "2.0920");
}

TEST(UpdateRelease, AFailedPackageLeavesEveryFileOfItsTargetByteIdentical) {
    std::string big(300000, 'A');
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>('A' + (i * 7919) % 26);
    struct Case {
        const char* name;
        std::function<void(UpdateRig&)> serve;
        FailureReason reason;
    } cases[] = {
        {"a member with a CRC error",
         [&](UpdateRig& rig) {
             // 7z a -mx=0 keeps the data as it is: flip a byte inside the stored members.
             test::TempDir staging;
             staging.write("lib1.dat", "new one");
             staging.write("zz.dat", big);
             auto archive = rig.server.root() / "data/data.7z";
             fs::create_directories(archive.parent_path());
             // -mx=0 stores the members uncompressed, so a flipped byte corrupts stored data, not
             // a compressed stream.
             auto r = test::runProcess(
                 {"7z", "a", "-bd", "-mx=0", archive.string(), "lib1.dat", "zz.dat"}, {},
                 staging.path());
             ASSERT_EQ(r.status, 0) << r.out << r.err;
             std::string bytes = test::readAll(archive);
             bytes[200] = static_cast<char>(bytes[200] ^ 0xFF);
             test::TempDir::writeAt(archive, bytes);
             // The archive is signed after the byte flip, so its signature verifies and the
             // failure can only come from unpacking.
             rig.sign("data/data.7z");
         },
         FailureReason::Unpacking},
        {"new lists that do not load",
         [](UpdateRig& rig) {
             // lib1.dat alone would load, but this lib71.dat content fails the test load, so the
             // whole package is refused.
             rig.publish("data/data.7z",
                         {{"lib1.dat", "new one"}, {"lib71.dat", "no ZIP list at all"}});
         },
         FailureReason::TestLoad},
        {"more than max_unpacked_mb",
         [&](UpdateRig& rig) {
             // The members unpack to 300007 bytes, over the 100000-byte bound.
             rig.settings.unpackLimits.maxBytes = 100000;
             rig.publish("data/data.7z", {{"lib1.dat", "new one"}, {"zz.dat", big}});
         },
         FailureReason::TooLarge},
        {"more members than the bound",
         [](UpdateRig& rig) {
             // Three members against a bound of two.
             rig.settings.unpackLimits.maxItems = 2;
             rig.publish("data/data.7z", {{"lib1.dat", "1"}, {"lib2.dat", "2"}, {"lib3.dat", "3"}});
         },
         FailureReason::TooLarge},
        {"more than max_package_mb",
         [&](UpdateRig& rig) {
             // The package bound is checked on the archive's own size, and this archive is far
             // larger than 150 bytes.
             rig.settings.maxPackageBytes = 150; // the archive is larger
             rig.publish("data/data.7z", {{"lib1.dat", "new one"}, {"zz.dat", big}});
         },
         FailureReason::TooLarge},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateRig rig;
        rig.manifest("2.0920\n1.2\n4.1\n1.0\n1.0\n");
        // The old lib1.dat is part of the snapshot. Every case must leave it, and the rest of the
        // data folder, unchanged.
        test::TempDir::writeAt(rig.folder / "data/lib1.dat", "old one");
        Files before = filesOf(rig.folder / "data");
        c.serve(rig);
        auto outcome = rig.check();
        EXPECT_EQ(outcome.end, UpdateEnd::PackageFailed);
        EXPECT_TRUE(failedWith(outcome, "data.7z", c.reason))
            << (outcome.failures.empty() ? "none" : reasonCode(outcome.failures[0].reason));
        EXPECT_EQ(filesOf(rig.folder / "data"), before);
        EXPECT_EQ(rig.recorded("up1"), "2.0918");
        // Date1 reading "none" means the key is absent, since "none" is what recorded() returns by
        // default.
        EXPECT_EQ(rig.recorded("Date1"), "none");
        // No staging folder or journal may stay behind after any of these failures.
        EXPECT_TRUE(leftovers(rig.folder).empty());
    }
    UpdateRig rig; // lists that load pass the test and are switched in
    rig.manifest("2.0920\n1.2\n4.1\n1.0\n1.0\n");
    // lib71.dat is copied from the folder's own working copy, so the new store passes its test
    // load and lib1.dat is switched in.
    rig.publish("data/data.7z", {{"lib71.dat", test::readAll(rig.folder / "data/lib71.dat")},
                                 {"lib1.dat", "new one"}});
    EXPECT_EQ(rig.check().end, UpdateEnd::Updated);
    EXPECT_EQ(test::readAll(rig.folder / "data/lib1.dat"), "new one");
    EXPECT_TRUE(leftovers(rig.folder).empty());
}

TEST(UpdateRelease, StaleTemporariesOfAKilledCheckAreRemoved) {
    UpdateRig rig;
    rig.manifest("2.0918\n1.2\n4.1\n1.0\n1.0\n");
    // The Temp names are a dot, a fetched file's name and a suffix. The others carry the unpack or
    // stage prefix, one inside a staging folder.
    std::vector<fs::path> stale{rig.folder / "Temp/.data.7z.a1b2c3",
                                rig.folder / "Temp/.up.txt.Zz9Yy8",
                                rig.folder / "Temp/.veskarsetup.exe.sig.q1w2e3",
                                rig.folder / "data/.veskar-unpack-x1y2z3",
                                rig.folder / ".veskar-unpack-abcdef",
                                rig.folder / ".veskar-stage-data/lib71.dat"};
    // These fit none of those patterns: an unknown dotted name, a name without the leading dot,
    // and a dot file without the prefix. The check must keep them.
    std::vector<fs::path> kept{rig.folder / "Temp/.keep.me", rig.folder / "Temp/data.7z",
                               rig.folder / "data/.hidden"};
    for (const auto& f : stale)
        test::TempDir::writeAt(f, "left by a kill");
    for (const auto& f : kept)
        test::TempDir::writeAt(f, "not ours to remove");
    // Cleanup happens even when nothing newer is offered.
    EXPECT_EQ(rig.check().end, UpdateEnd::UpToDate);
    for (const auto& f : stale)
        EXPECT_FALSE(fs::exists(f)) << f;
    for (const auto& f : kept)
        EXPECT_TRUE(fs::exists(f)) << f;
    EXPECT_TRUE(leftovers(rig.folder).empty());
}

TEST(UpdateRelease, TheConsoleWaitsForAnotherCheck) {
    UpdateRig rig;
    rig.manifest("2.0918\n1.2\n4.1\n1.0\n1.0\n");
    auto lock = UpdateLock::tryTake(rig.folder);
    ASSERT_TRUE(lock);
    // While the first holder exists, a second take fails.
    EXPECT_FALSE(UpdateLock::tryTake(rig.folder)) << "one holder at a time";
    rig.settings.waitForLock = false;
    // Without waiting, a held lock ends the check as Busy before any request is made.
    EXPECT_EQ(rig.check().end, UpdateEnd::Busy);
    EXPECT_TRUE(rig.server.requests().empty());

    rig.settings.waitForLock = true;
    UpdateOutcome outcome;
    // The check runs on its own thread because, with waitForLock set, it blocks until the lock is
    // released.
    std::thread check([&] {
        JobControl job;
        outcome = RunUpdateCheck(rig.settings, rig.dialogs, rig.clock, rig.log, job);
    });
    // Polls for up to 60 seconds, 6000 steps of 10 ms, until the check lists its waiting row.
    for (int i = 0; i < 6000 && rig.rows().empty(); ++i) // until the check says it waits
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(rig.rows(), Lines{"另一个升级正在进行，等待它结束。"});
    EXPECT_TRUE(rig.server.requests().empty()) << "nothing is fetched while it waits";
    // Releasing the lock lets the waiting check go on. join then orders the thread's write of
    // outcome before it is read here.
    lock.reset();
    check.join();
    EXPECT_EQ(outcome.end, UpdateEnd::UpToDate);
}

TEST(UpdateRelease, TheInstallerIsSavedStartableAndAFailedStartKeepsTheConsole) {
    ConsoleUpdateRig rig;
    auto started = rig.dir / "installer-ran";
    rig.manifest("2.0918\n1.2\n4.2\n1.0\n1.0\n");
    // The installer is a shell script that writes a line to a marker file, so starting it can be
    // observed.
    rig.publishRaw("upsoft/veskarsetup.exe", "#!/bin/sh\necho ran > '" + started.string() + "'\n");
    auto outcome = rig.check();
    ASSERT_EQ(outcome.end, UpdateEnd::InstallerReady);
    struct stat st {};
    ASSERT_EQ(::stat(outcome.installer.c_str(), &st), 0);
    // The saved installer must be executable by its owner and readable and executable by others.
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    platform::DesktopLauncher launcher; // the platform launcher starts it
    ASSERT_TRUE(launcher.startProgram(outcome.installer, {}));
    // The shell creates the file before it writes the line: wait for the line itself.
    for (int i = 0; i < 3000 && test::readAll(started) != "ran\n"; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(test::readAll(started), "ran\n");

    // The recording launcher now refuses to start. The manifest still offers 4.2, so the next
    // check readies the installer again.
    rig.launcher.refuseStart = true; // an installer that cannot start
    rig.model->checkForUpdates();
    rig.model->update().waitForJob();
    EXPECT_TRUE(rig.model->finishUpdate());
    // A failed start keeps the console open, shows its own warning and row, and re-enables the
    // check button.
    EXPECT_FALSE(rig.model->view().quitRequested);
    ASSERT_FALSE(rig.dialogs.shown.empty());
    EXPECT_EQ(rig.dialogs.shown.back().text, "无法启动安装程序，请重新升级。");
    EXPECT_EQ(rig.rows().back(), "无法启动安装程序。");
    EXPECT_TRUE(rig.model->updateCheckEnabled());
}

TEST(Veskarupdate, UnfitFoldersLockAndStaleManifestHaveTheirOwnExit) {
    ConsoleUpdateRig rig;
    auto run = [&](const fs::path& folder) {
        return test::runProcess({VESKARUPDATE, "--program-folder", folder.string()});
    };
    // A missing folder exits 2 with its own message, not the unreachable-server one.
    auto r = run(rig.dir / "missing");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("does not exist"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("could not be reached"), std::string::npos);

    test::TempDir garbage;
    static const char elf[] = "\x7f"
                              "ELF\x02\x01\x01\0\0\0garbage";
    // product.ini holds binary bytes that name no update server, which also exits 2.
    garbage.write("product.ini", std::string(elf, sizeof elf - 1));
    r = run(garbage.path());
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("product.ini names no update server"), std::string::npos) << r.err;

    // Nothing is newer, but the issued date is older than the 14-day bound, so the run exits 4 and
    // names that date.
    rig.manifest("2.0918\n1.2\n4.1\n1.0\n1.0\nissued=2026-01-01\n");
    r = run(rig.folder);
    EXPECT_EQ(r.status, 4) << r.out << r.err;
    EXPECT_NE(r.err.find("issued on 2026-01-01"), std::string::npos) << r.err;

    // A held lock makes the command line exit 3 instead of waiting.
    auto lock = UpdateLock::tryTake(rig.folder);
    ASSERT_TRUE(lock);
    r = run(rig.folder);
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find("another update check"), std::string::npos) << r.err;

    r = test::runProcess({VESKARUPDATE, "--help"});
    EXPECT_EQ(r.status, 0);
    // --help must list every exit status from 0 to 4, each set off by two spaces.
    for (const char* code : {"  0  ", "  1  ", "  2  ", "  3  ", "  4  "})
        EXPECT_NE(r.out.find(code), std::string::npos) << code;
}
