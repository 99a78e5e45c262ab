// The switch of an unpacked package into its folder: a journal that the next start finishes,
// staging folders without one dropped, and a check killed at each rename leaving either the
// whole old release or the whole new one.
#include "common/UpdateJournal.h"
#include "UpdateRig.h"
#include "common/UpdateLock.h"

#include <iostream>
#include <thread>

using namespace veskar;
using namespace veskar::console;
namespace fs = std::filesystem;
using test::ConsoleUpdateRig;
using test::Files;
using test::filesOf;
using test::Lines;

namespace {

const Files OldData{{"lib1.dat", "old keys"}, {"lib2.dat", "old names"}, {"lib3.dat", "kept"}};
const Files NewData{{"lib1.dat", "new keys"},
                    {"lib2.dat", "new names"},
                    {"lib3.dat", "kept"},
                    {"lib4.dat", "added"}};

} // namespace

TEST(UpdateJournal, TheNextStartFinishesASwitchOrDropsAStagingFolder) {
    test::TempDir dir;
    fs::path folder = dir / "program";
    for (const auto& [name, bytes] : OldData)
        test::TempDir::writeAt(folder / "data" / name, bytes);
    // A switch cut off after its first rename: lib1.dat is new, lib2.dat and lib4.dat wait.
    test::TempDir::writeAt(folder / "data/lib1.dat", "new keys");
    test::TempDir::writeAt(folder / ".veskar-stage-data/lib2.dat", "new names");
    test::TempDir::writeAt(folder / ".veskar-stage-data/lib4.dat", "added");
    UpdateJournal journal{".veskar-stage-data",
                          "data",
                          {"lib1.dat", "lib2.dat", "lib4.dat"},
                          {{"up1", "2.0920"}, {"Date1", "2026-12-13"}}};
    {
        auto lock = UpdateLock::tryTake(folder); // a check is unpacking: left alone
        EXPECT_EQ(finishInterruptedUpdate(folder), Recovery::Busy);
        EXPECT_TRUE(fs::exists(folder / ".veskar-stage-data/lib2.dat"));
    }
    ASSERT_TRUE(writeJournal(folder, journal));
    auto read = readJournal(folder);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->files, journal.files);
    EXPECT_EQ(read->record, journal.record);

    // A check that holds the lock while its journal is there is switching: a start waits for
    // it (here it ends without finishing, as a killed check would) and then finishes it.
    auto lock = UpdateLock::tryTake(folder);
    std::thread check([&lock] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        lock.reset();
    });
    EXPECT_EQ(finishInterruptedUpdate(folder), Recovery::Finished);
    check.join();
    EXPECT_EQ(filesOf(folder / "data"), NewData);
    EXPECT_EQ(readProfileString(folder / "up.ini", "Ver", "up1"), "2.0920");
    EXPECT_EQ(readProfileString(folder / "up.ini", "Ver", "Date1"), "2026-12-13");
    EXPECT_FALSE(fs::exists(folder / ".veskar-stage-data"));
    EXPECT_FALSE(fs::exists(folder / JournalName));
    EXPECT_EQ(finishInterruptedUpdate(folder), Recovery::Nothing);

    // Staging without a journal (cut off while unpacking), and journals that are not whole or
    // name files outside their folders: dropped, the data untouched.
    for (std::string text :
         {std::string(), std::string("veskar update journal 1\nstage=.veskar-stage-data\n"),
          std::string("veskar update journal 1\nstage=.veskar-stage-data\ntarget=data\n"
                      "file=../up.ini\nend\n"),
          std::string("veskar update journal 1\nstage=../elsewhere\ntarget=data\nend\n")}) {
        test::TempDir::writeAt(folder / ".veskar-stage-data/lib1.dat", "half");
        if (!text.empty()) test::TempDir::writeAt(folder / JournalName, text);
        EXPECT_EQ(finishInterruptedUpdate(folder), Recovery::Dropped) << text;
        EXPECT_EQ(filesOf(folder / "data"), NewData);
        EXPECT_FALSE(fs::exists(folder / ".veskar-stage-data"));
        EXPECT_FALSE(fs::exists(folder / JournalName));
    }
    UpdateJournal bad{".veskar-stage-data", "data", {"../x"}, {}};
    EXPECT_FALSE(writeJournal(folder, bad));
}

namespace {

// One veskarupdate run over a fresh program folder, killed at the `when`-th call of
// `syscall`; then the next start's recovery. True when the kill happened.
bool killedUpdate(ConsoleUpdateRig& rig, const std::string& syscall, int when,
                  std::string& failure) {
    fs::remove_all(rig.folder / "data");
    for (const auto& [name, bytes] : OldData)
        test::TempDir::writeAt(rig.folder / "data" / name, bytes);
    rig.record({"2.0918"});
    if (!writeProfileString(rig.folder / "up.ini", "Ver", "Date1", "2026-01-01"))
        throw std::runtime_error("up.ini");
    auto run = test::runKilledAtCall(syscall, when,
                                     {VESKARUPDATE, "--program-folder", rig.folder.string()});
    bool killed = run.status < 0 || run.status >= 128; // strace passes the kill on
    auto fail = [&](const std::string& why) {
        failure = syscall + " #" + std::to_string(when) + ": " + why;
        return killed;
    };
    if (!killed && run.status != 0) return fail("the update failed: " + run.err);
    Recovery recovery = finishInterruptedUpdate(rig.folder); // the next start of any program
    if (recovery == Recovery::Failed || recovery == Recovery::Busy) return fail("no recovery");
    Files data = filesOf(rig.folder / "data");
    std::string up1 = readProfileString(rig.folder / "up.ini", "Ver", "up1");
    std::string date1 = readProfileString(rig.folder / "up.ini", "Ver", "Date1");
    if (data == OldData) {
        if (up1 != "2.0918" || date1 != "2026-01-01") return fail("old data, but up1 " + up1);
    } else if (data == NewData) {
        if (up1 != "2.0920" || date1 == "2026-01-01") return fail("new data, but up1 " + up1);
    } else {
        std::string names;
        for (const auto& [name, bytes] : data)
            names += name + "=" + bytes + " ";
        return fail("a mix: " + names);
    }
    for (const auto& entry : fs::directory_iterator(rig.folder)) {
        std::string name = entry.path().filename().string();
        if (name.starts_with(".veskar-stage-") || name == JournalName)
            return fail("left over: " + name);
    }
    return killed;
}

} // namespace

TEST(UpdateJournal, AKillAtEachRenameOrRemovalLeavesTheWholeOldOrTheWholeNewRelease) {
    if (test::runProcess({"strace", "-V"}).status != 0) GTEST_SKIP() << "strace is not installed";
    ConsoleUpdateRig rig;
    rig.manifest("2.0920\n1.2\n4.1\n1.0\n1.0\n");
    std::vector<std::pair<std::string, std::string>> files(NewData.begin(), NewData.end());
    rig.publish("data/data.7z", files);
    for (const char* syscall : {"rename", "renameat", "unlink", "unlinkat"}) {
        int when = 1;
        std::string failure;
        for (; when <= 100; ++when) {
            bool killed = killedUpdate(rig, syscall, when, failure);
            ASSERT_TRUE(failure.empty()) << failure;
            if (!killed) break;
        }
        EXPECT_GT(when, 1) << syscall << " was never called";
        std::cout << syscall << ": killed at each of " << when - 1 << " calls\n";
    }
}

TEST(UpdateJournal, ASwitchThatCannotBeFinishedStopsTheNextCheck) {
    test::UpdateRig rig;
    rig.manifest("2.0920\n1.2\n4.1\n1.0\n1.0\n");
    rig.publish("data/data.7z", {{"d.dat", "new"}});
    fs::create_directories(rig.folder / "data/blocked.dat"); // a folder where a file must go
    test::TempDir::writeAt(rig.folder / ".veskar-stage-data/blocked.dat", "staged");
    ASSERT_TRUE(writeJournal(
        rig.folder,
        UpdateJournal{".veskar-stage-data", "data", {"blocked.dat"}, {{"up1", "2.0919"}}}));
    auto outcome = rig.check();
    EXPECT_EQ(outcome.end, UpdateEnd::PackageFailed);
    ASSERT_EQ(outcome.failures.size(), 1u);
    EXPECT_EQ(outcome.failures[0].reason, FailureReason::Switch);
    EXPECT_TRUE(rig.server.requests().empty());
    EXPECT_TRUE(fs::exists(rig.folder / JournalName)) << "kept for the next start";
    EXPECT_EQ(test::readAll(rig.folder / ".veskar-stage-data/blocked.dat"), "staged");
    EXPECT_EQ(rig.recorded("up1"), "2.0918");
}

TEST(UpdateJournal, VeskarscanFinishesASwitchBeforeItLoadsTheStore) {
    test::TempDir dir;
    fs::path folder = dir / "program";
    ASSERT_TRUE(tools::initProgramFolder(folder));
    test::TempDir::writeAt(folder / "data/lib1.dat", "old keys");
    test::TempDir::writeAt(folder / ".veskar-stage-data/lib1.dat", "new keys");
    ASSERT_TRUE(writeJournal(folder, UpdateJournal{".veskar-stage-data",
                                                   "data",
                                                   {"lib1.dat"},
                                                   {{"up1", "2.0920"}, {"Date1", "2026-12-13"}}}));
    auto empty = dir / "c";
    fs::create_directories(empty);
    ASSERT_TRUE(writeProfileString(folder / "product.ini", "drives", "C", empty.string()));
    auto r = test::runProcess({VESKARSCAN, "--program-folder", folder.string(), empty.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(test::readAll(folder / "data/lib1.dat"), "new keys");
    EXPECT_EQ(readProfileString(folder / "up.ini", "Ver", "up1"), "2.0920");
    EXPECT_FALSE(fs::exists(folder / JournalName));
    EXPECT_FALSE(fs::exists(folder / ".veskar-stage-data"));
}
