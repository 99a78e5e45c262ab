/*
 * Exercises the scan engine of a ScanFixture without the window. startSession takes a
 * SessionRequest of roots and right-click files; pauseSession, resumeSession and stopSession steer
 * its workers; and waitUntilHeld, waitForSessionEnd and waitForEarlierSessions block up to a time
 * limit. Findings stay pending in the engine until PublishPendingRows copies them into the
 * fixture's rows, which is what detectionPaths reads, and takeUiEvents drains the events meant for
 * the window. Root-list reading and the update reminder are checked here too, against the fixture
 * folder and a fixed clock.
 */
#include "Process.h"
#include "ScanFixture.h"
#include "ScriptedDialogs.h"
#include "scanner/PublishPendingRows.h"
#include "scanner/ScanRoots.h"
#include "scanner/UpdateReminder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>

using namespace veskar;
using namespace std::chrono_literals;
using scanner::ScanSpeed;
using scanner::SessionRequest;
using scanner::UiEventKind;
using scanner::Worker;
using Paths = std::vector<std::string>;

namespace {

// A tree of `count` plain files, slow enough at the slow speed to pause and stop.
void manyFiles(test::ScanFixture& f, const std::string& folder, int count) {
    // Names the files f0.txt up to f<count-1>.txt under the folder, each holding one byte.
    for (int i = 0; i < count; ++i)
        f.file(folder + "\\f" + std::to_string(i) + ".txt", "x");
}

// Checks pred first and then every 5 ms. It returns false only once the limit has passed with pred
// still false, so even a zero limit allows one check.
template <typename Pred> bool eventually(Pred pred, std::chrono::milliseconds limit = 10s) {
    auto until = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// A zero endDelay lets a session end as soon as its work is done.
SessionRequest request(Paths roots, Paths rightClick = {}) {
    SessionRequest r;
    r.roots = std::move(roots);
    r.rightClickFiles = std::move(rightClick);
    r.endDelay = 0ms;
    return r;
}

} // namespace

TEST(Session, PauseHoldsProgressAndResumeContinues) {
    test::ScanFixture f;
    manyFiles(f, "C:\\many", 60);
    auto& engine = f.engine();
    engine.setSpeed(ScanSpeed::Slow);
    engine.startSession(request({"C:\\many"}));
    // Pauses only after some progress, so the hold lands partway through the walk.
    ASSERT_TRUE(eventually([&] { return engine.progress().examinedFileCount >= 3; }));
    engine.pauseSession();
    // The examining worker reaches its hold at its next step and stays there.
    ASSERT_TRUE(engine.waitUntilHeld(1, 10s));
    // Once the worker is held the count must stay put. It is read, checked below 60, and read
    // again unchanged while the examining worker is still alive.
    auto held = engine.progress().examinedFileCount;
    EXPECT_LT(held, 60);
    EXPECT_TRUE(engine.workerRunning(Worker::Examining));
    EXPECT_EQ(engine.progress().examinedFileCount, held);
    // Fast speed after resuming, so all 60 files finish within the wait.
    engine.setSpeed(ScanSpeed::Fast);
    engine.resumeSession();
    ASSERT_TRUE(engine.waitForSessionEnd(10s));
    EXPECT_EQ(engine.progress().examinedFileCount, 60);
    EXPECT_EQ(engine.progress().totalFileCount, 60);
}

// Stopping after two files ends the folder walk well short of 200. The right-click target is still
// examined and becomes the only detection, and SessionEnded is the last event.
TEST(Session, StopEndsTheWalksButRightClickFilesAreStillExamined) {
    test::ScanFixture f;
    manyFiles(f, "C:\\many", 200);
    f.file("C:\\rc\\target.exe", test::ScanFixture::mz("target"));
    f.sign("--name", "Trojan.Target", "C:\\rc\\target.exe");
    auto& engine = f.engine();
    engine.setSpeed(ScanSpeed::Slow);
    engine.startSession(request({"C:\\many"}, {"C:\\rc\\target.exe"}));
    ASSERT_TRUE(eventually([&] { return engine.progress().examinedFileCount >= 2; }));
    engine.stopSession();
    ASSERT_TRUE(engine.waitForSessionEnd(10s));
    // Publishes before detectionPaths is read, since it sees only published rows.
    scanner::PublishPendingRows(engine, f.rows());
    EXPECT_LT(engine.progress().examinedFileCount, 150);
    EXPECT_EQ(f.detectionPaths(), Paths{"C:\\rc\\target.exe"});
    auto events = engine.takeUiEvents();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().kind, UiEventKind::SessionEnded);
}

// The new startSession stops the paused one. The old workers must then add no counts, no rows and
// no second TimerOff, so progress shows the single new file and the only detection is n.exe.
TEST(Session, StoppedSessionsWorkersLeaveANewSessionAlone) {
    test::ScanFixture f;
    manyFiles(f, "C:\\old", 100);
    f.file("C:\\old\\zz.exe", test::ScanFixture::mz("old"));
    f.sign("--name", "Trojan.Old", "C:\\old\\zz.exe");
    f.file("C:\\new\\n.exe", test::ScanFixture::mz("new"));
    f.sign("--name", "Trojan.New", "C:\\new\\n.exe");
    auto& engine = f.engine();
    engine.setSpeed(ScanSpeed::Slow);
    engine.startSession(request({"C:\\old"}));
    ASSERT_TRUE(eventually([&] { return engine.progress().examinedFileCount >= 2; }));
    engine.pauseSession();
    engine.startSession(request({"C:\\new"})); // stops and releases the old one
    ASSERT_TRUE(engine.waitForSessionEnd(10s));
    // Waits for the old session's workers, so any late effect of theirs would show before the
    // checks.
    ASSERT_TRUE(engine.waitForEarlierSessions(10s)); // the old workers had every chance
    scanner::PublishPendingRows(engine, f.rows());
    EXPECT_EQ(engine.progress().examinedFileCount, 1);
    EXPECT_EQ(engine.progress().totalFileCount, 1);
    EXPECT_EQ(f.detectionPaths(), Paths{"C:\\new\\n.exe"});
    int ends = 0;
    for (const auto& e : engine.takeUiEvents())
        ends += e.kind == UiEventKind::TimerOff;
    EXPECT_EQ(ends, 1);
}

TEST(Session, PublishedRowsAreNotReportedAgainAndRemovedRowsStayRemoved) {
    test::ScanFixture f;
    f.file("C:\\d\\t.exe", test::ScanFixture::mz("t"));
    f.sign("--name", "Trojan.T", "C:\\d\\t.exe");
    f.scan(request({"C:\\d", "C:\\d"})); // reached twice, published once at the end: twice
    EXPECT_EQ(f.detectionPaths().size(), 2u);
    // Rows already listed keep a later scan of the same file, even as a right-click file, from
    // adding a third row. Once both rows are removed, a new scan lists the file again, once.
    f.scan(request({"C:\\d"}, {"C:\\d\\t.exe"}));
    // Views are cleared by the window at session start, not by the engine: the path is
    // still listed, so neither examination reports it again.
    EXPECT_EQ(f.detectionPaths().size(), 2u);
    f.rows().removeDetection(0);
    f.rows().removeDetection(0);
    f.scan(request({"C:\\d"}));
    EXPECT_EQ(f.detectionPaths(), Paths{"C:\\d\\t.exe"});
}

// The tree mixes names with commas, blanks and Chinese characters with a symlink back to its own
// folder and a FIFO named like an executable. It also holds malformed lines in two lists and a
// file and a folder with no permissions.
TEST(Session, BadInputNeverStopsTheScan) {
    test::ScanFixture f;
    f.file("C:\\bad\\a,b.exe", test::ScanFixture::mz("comma"));
    f.file("C:\\bad\\木马 样本.exe", test::ScanFixture::mz("chinese"));
    f.file("C:\\bad\\with blank\\x.exe", test::ScanFixture::mz("blank"));
    f.file("C:\\bad\\locked\\hidden.exe", test::ScanFixture::mz("hidden"));
    f.file("C:\\bad\\unreadable.exe", test::ScanFixture::mz("unreadable"));
    for (const char* p :
         {"C:\\bad\\a,b.exe", "C:\\bad\\木马 样本.exe", "C:\\bad\\with blank\\x.exe",
          "C:\\bad\\unreadable.exe", "C:\\bad\\locked\\hidden.exe"})
        f.sign("--name", "Trojan.Bad", p);
    std::filesystem::create_directory_symlink(f.nativeOf("C:\\bad"), f.nativeOf("C:\\bad\\loop"));
    ASSERT_EQ(::mkfifo(f.nativeOf("C:\\bad\\pipe.exe").c_str(), 0600), 0);
    f.writeList("lib11.dat", {"no comma here", "UA,", ""});
    f.writeList("data\\lib63.dat", {"UA", "UA,x"});
    // Opens the drive's parent to everyone, so the unprivileged run can reach the tree at all.
    std::filesystem::permissions(f.drive().parent_path(), std::filesystem::perms::all);
    std::filesystem::permissions(f.nativeOf("C:\\bad\\unreadable.exe"),
                                 std::filesystem::perms::none);
    std::filesystem::permissions(f.nativeOf("C:\\bad\\locked"), std::filesystem::perms::none);

    // As an ordinary user the unreadable file and folder are skipped; the rest is found with
    // its path exact.
    auto& engine = f.engine();
    // runUnprivileged runs the lambda without root rights, so the permission bits apply. Paths
    // sort byte by byte, which puts the comma name first and the Chinese name, whose UTF-8 lead
    // byte is above 0x7F, last.
    bool ok = test::runUnprivileged([&] {
        engine.startSession(request({"C:"}));
        if (!engine.waitForSessionEnd(20s)) return false;
        scanner::PublishPendingRows(engine, f.rows());
        auto paths = f.detectionPaths();
        std::sort(paths.begin(), paths.end());
        return paths ==
               Paths{"C:\\bad\\a,b.exe", "C:\\bad\\with blank\\x.exe", "C:\\bad\\木马 样本.exe"};
    });
    EXPECT_TRUE(ok);
}

TEST(Session, MissingOrEmptyRootListScansNothing) {
    test::ScanFixture f;
    // The empty string writes an empty path.ls; the null pointer leaves no path.ls at all. Either
    // way readRootList yields roots that scan zero files.
    for (const char* content : {static_cast<const char*>(""), static_cast<const char*>(nullptr)}) {
        std::filesystem::remove(f.programFolder() / "path.ls");
        if (content) test::TempDir::writeAt(f.programFolder() / "path.ls", content);
        SessionRequest r;
        r.roots = scanner::readRootList(f.programFolder());
        f.scan(r);
        EXPECT_EQ(f.engine().progress().totalFileCount, 0);
    }
}

// The dialog always answers yes, so the result equals whether a question was asked. No up.ini, or
// a date1 of "0", asks the first question. A date nine days before the clock asks nothing, while
// ten days before or ten days after asks the longer question. An unparsable date asks nothing.
TEST(UpdateReminder, AsksWhenNeverUpdatedOrTenDaysApart) {
    using std::chrono::day;
    using std::chrono::month;
    using std::chrono::year;
    test::FixedClock clock(year{2026} / month{12} / day{13});
    struct Case {
        const char* date1; // nullptr: no up.ini
        bool asks;
        const char* text;
    } cases[] = {
        {nullptr, true, "请问是否先升级木马库？"},
        {"0", true, "请问是否先升级木马库？"},
        {"2026-12-04", false, nullptr},
        {"2026-12-03", true, "您好，已经好长时间不升级了。\r请问是否现在立即升级？"},
        {"2026-12-23", true, "您好，已经好长时间不升级了。\r请问是否现在立即升级？"},
        {"garbage", false, nullptr},
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        // Writes up.ini, with a [Ver] section and CR LF line ends, only when a date is given.
        if (c.date1) dir.write("up.ini", std::string("[Ver]\r\ndate1=") + c.date1 + "\r\n");
        test::ScriptedDialogs dialogs;
        dialogs.answers = {true};
        bool answer = scanner::ShouldUpdateFirst(dir.path(), dialogs, clock);
        EXPECT_EQ(answer, c.asks) << (c.date1 ? c.date1 : "none");
        ASSERT_EQ(dialogs.shown.size(), c.asks ? 1u : 0u);
        if (c.asks) {
            EXPECT_EQ(dialogs.shown[0].title, "温馨提示");
            EXPECT_EQ(dialogs.shown[0].text, c.text);
        }
    }
}
