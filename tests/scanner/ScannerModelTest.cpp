/*
 * Drives ScannerWindowModel end to end through ModelRig. The rig's fixture supplies the program
 * folder and fake drive, its scripted dialogs record messages and return queued answers, and its
 * launcher records URLs, revealed files and started programs instead of acting on them. Each test
 * calls rig.open() before touching the model, finishes scans with quickScan or runToEnd, and then
 * works on result rows directly or through ResultActions. The checks read back view labels and the
 * memo, his.log lines via rig.history(), files deleted from the native disk, and what the dialogs
 * and launcher recorded.
 */
#include "ScannerModelRig.h"
#include "scanner/ResultActions.h"
#include "scanner/ScanHistory.h"
#include "scanner/ScannerWindowModel.h"

#include <gtest/gtest.h>

#include <functional>

#include <thread>

using namespace veskar;
using namespace std::chrono_literals;
using scanner::ResultView;
using scanner::ScanMode;
using Lines = std::vector<std::string>;

namespace {

using ModelRig = test::ScannerModelRig;

// Three MZ files under C:\windows, each signed with "--name" so that a quick scan lists it among
// detections rather than suspicious rows.
void threeThreats(test::ScanFixture& f) {
    for (const char* name : {"a", "b", "c"}) {
        std::string path = std::string("C:\\windows\\") + name + ".exe";
        f.file(path, test::ScanFixture::mz(name));
        f.sign("--name", std::string("Trojan.") + name, path);
    }
}

} // namespace

// toggleScan starts a scan from idle, and the memo's last line echoes the chosen mode at once.
// Rows and the detections label fill only after runToEnd, when every row is still Unhandled and
// the path label shows the completion text.
TEST(ScannerModel, QuickScanListsDetectionsUnhandled) {
    ModelRig rig;
    threeThreats(rig.f);
    auto& m = rig.open();
    m.checkMode(ScanMode::Quick);
    m.toggleScan();
    EXPECT_EQ(m.view().scanState, scanner::ScanState::Running);
    EXPECT_EQ(m.view().memo.back(), "您选择了 快速扫描");
    rig.runToEnd();
    EXPECT_EQ(m.rows().detections().size(), 3u);
    for (const auto& row : m.rows().detections())
        EXPECT_EQ(row.status, scanner::RowStatus::Unhandled);
    EXPECT_EQ(m.view().detectionsLabel, "3");
    EXPECT_EQ(m.view().scanState, scanner::ScanState::Idle);
    EXPECT_EQ(m.view().pathLabel, "扫描完成.");
    EXPECT_EQ(m.view().memo.back(), "已经完成。");
}

// Rows come out of a scan ticked, so unticking row 1 leaves rows 0 and 2 to clean. Both files go,
// one "caption,path,date" history line is appended for each using the rig clock's date, one
// information dialog reports the count of 2, and the view keeps only the unticked row.
TEST(ScannerModel, CleaningTwoTickedRowsOfThree) {
    ModelRig rig;
    threeThreats(rig.f);
    auto& m = rig.open();
    rig.quickScan();
    auto& rows = m.rows().detections();
    ASSERT_EQ(rows.size(), 3u);
    rows.setChecked(1, false);
    // Copied before removeTicked, which erases rows and leaves the kept one at index 0.
    std::string kept = rows[1].path;
    Lines expected = {rows[0].caption + "," + rows[0].path + ",2026-12-13",
                      rows[2].caption + "," + rows[2].path + ",2026-12-13"};
    Lines gone = {rows[0].path, rows[2].path};
    scanner::ResultActions(m).removeTicked();
    for (const auto& path : gone)
        EXPECT_FALSE(std::filesystem::exists(rig.f.nativeOf(path)));
    EXPECT_TRUE(std::filesystem::exists(rig.f.nativeOf(kept)));
    EXPECT_EQ(rig.history(), expected);
    ASSERT_EQ(rig.dialogs.shown.size(), 1u);
    EXPECT_EQ(rig.dialogs.shown[0].title, "信息");
    EXPECT_EQ(rig.dialogs.shown[0].text, "清除木马病毒总数 : 2 个");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].path, kept);
    EXPECT_EQ(m.view().detectionsLabel, "1");

    // Cleaning a single file still adds its history line, making three in all, but shows no count
    // dialog, so the dialog list stays at one.
    rows.setChecked(0, true);
    scanner::ResultActions(m).removeTicked();
    EXPECT_EQ(rig.dialogs.shown.size(), 1u) << "cleaning one file shows no message";
    EXPECT_EQ(rig.history().size(), 3u);
}

TEST(ScannerModel, NothingTickedAppendsNothingAndFailedRemovalsAreNotLogged) {
    ModelRig rig;
    threeThreats(rig.f);
    auto& m = rig.open();
    rig.quickScan();
    scanner::ResultActions actions(m);
    actions.setAllTicked(false);
    // With nothing ticked, his.log is not even created and all three rows stay.
    actions.removeTicked();
    EXPECT_FALSE(std::filesystem::exists(rig.f.programFolder() / "his.log"));
    EXPECT_EQ(m.rows().detections().size(), 3u);

    // Without the driver file every removal fails. The rows stay and are marked RemovalFailed, no
    // history is written, and one dialog lists every path that could not be removed under a fixed
    // opening line.
    std::filesystem::remove(rig.f.programFolder() / "VeskarScan.sys"); // the driver won't start
    actions.setAllTicked(true);
    actions.removeTicked();
    EXPECT_FALSE(std::filesystem::exists(rig.f.programFolder() / "his.log"));
    ASSERT_EQ(m.rows().detections().size(), 3u);
    for (const auto& row : m.rows().detections())
        EXPECT_EQ(row.status, scanner::RowStatus::RemovalFailed);
    // The user is told which files are still there.
    ASSERT_EQ(rig.dialogs.shown.size(), 1u);
    EXPECT_TRUE(rig.dialogs.shown[0].text.starts_with("以下文件无法清除："));
    for (const auto& row : m.rows().detections())
        EXPECT_NE(rig.dialogs.shown[0].text.find(row.path), std::string::npos) << row.path;
}

TEST(ScannerModel, RowsRemovedDuringAScanDoNotComeBack) {
    ModelRig rig;
    for (int i = 0; i < 40; ++i) {
        std::string path = "C:\\windows\\s" + std::to_string(i) + ".exe";
        rig.f.file(path, test::ScanFixture::mz("s" + std::to_string(i)));
        // Even i are signed by name and odd i as suspicious, so 20 files go to each view. At slow
        // speed the scan is still running when both views first hold a row.
        rig.f.sign(i % 2 ? "--suspicious" : "--name", "Trojan.S", path);
    }
    auto& m = rig.open();
    m.checkMode(ScanMode::Quick);
    m.setSpeed(scanner::ScanSpeed::Slow);
    m.startScan();
    // Polls for up to 1000 rounds of 5 ms, moving engine findings into the rows with
    // refreshScanView each round, until both views are non-empty.
    for (int i = 0; i < 1000 && (m.rows().detections().empty() || m.rows().suspicious().empty());
         ++i) {
        m.refreshScanView();
        std::this_thread::sleep_for(5ms);
    }
    // Held mid-scan while the rows are removed, so later findings are sure to follow.
    m.engine().pauseSession();
    // One held worker means the examining worker is parked, so the removals below happen while
    // findings are still to come.
    ASSERT_TRUE(m.engine().waitUntilHeld(1, 10s));
    // Publishes anything found before the hold so that it is removed too.
    m.refreshScanView();
    scanner::ResultActions actions(m);
    actions.removeTicked();
    actions.clearSuspicious();
    // Each cleared detection adds one history line, so cleared.size() counts the detections
    // removed before resuming.
    Lines cleared;
    for (const auto& l : rig.history())
        cleared.push_back(l);
    m.setSpeed(scanner::ScanSpeed::Fast);
    m.engine().resumeSession();
    rig.runToEnd();
    std::size_t later = m.rows().detections().size() + m.rows().suspicious().size();
    EXPECT_GT(later, 0u) << "later findings still appear";
    // Removed rows must not be reported again. For example, if 7 detections were cleared while
    // held, exactly 13 may appear afterwards, making the 20 signed by name.
    EXPECT_EQ(m.rows().detections().size() + cleared.size(), 20u);
    // Suspicious rows cleared while held stay cleared, so fewer than all 20 remain.
    EXPECT_LT(m.rows().suspicious().size(), 20u);
}

namespace {

// One detection, "C:\windows\my file.exe", and a search list of two entries.
struct OneDetection : ModelRig {
    // Points into the rig, which owns the model that open() returns. actions is built after open
    // and holds that model, and quickScan runs last so the one detection is listed.
    scanner::ScannerWindowModel* m = nullptr;
    std::unique_ptr<scanner::ResultActions> actions;
    OneDetection() {
        // Four lines, read as caption and URL prefix pairs, make two search entries.
        f.writeList("data\\lib70.dat", {"Google", "https://www.google.com/search?q=", "Bing",
                                        "https://www.bing.com/search?q="});
        f.file("C:\\windows\\my file.exe", test::ScanFixture::mz("blank"));
        f.sign("--name", "Trojan.Blank", "C:\\windows\\my file.exe");
        m = &open();
        actions = std::make_unique<scanner::ResultActions>(*m);
        quickScan();
    }
};

} // namespace

// searchMenuCaptions yields an empty optional past the last entry. search appends the
// percent-encoded file name alone, without its folder, to the entry's URL prefix. An entry index
// past the end, or no selected row, opens nothing.
TEST(ScannerModel, SearchEntriesAddTheEncodedFileName) {
    OneDetection rig;
    ASSERT_EQ(rig.m->rows().detections().size(), 1u);
    auto captions = rig.actions->searchMenuCaptions();
    EXPECT_EQ(captions[1], "Bing");
    EXPECT_FALSE(captions[2]);
    struct Case {
        std::size_t entry;
        std::optional<std::size_t> row;
        std::optional<std::string> url;
    } cases[] = {
        {1, 0, "https://www.bing.com/search?q=my%20file.exe"},
        {3, 0, std::nullopt},            // no such entry
        {0, std::nullopt, std::nullopt}, // no row selected
    };
    for (const auto& c : cases) {
        rig.launcher.urls.clear();
        rig.actions->search(c.entry, ResultView::Detections, c.row);
        EXPECT_EQ(rig.launcher.urls, c.url ? Lines{*c.url} : Lines{}) << c.entry;
    }
}

TEST(ScannerModel, LocateShowsTheFileInTheFileManager) {
    OneDetection rig;
    // locate hands the row's native path, not its drive-letter form, to the launcher to reveal.
    rig.actions->locate(ResultView::Detections, 0);
    ASSERT_EQ(rig.launcher.revealed.size(), 1u);
    EXPECT_EQ(rig.launcher.revealed[0], rig.f.nativeOf("C:\\windows\\my file.exe"));
}

TEST(ScannerModel, HandOffsToTheUploader) {
    struct Case {
        const char* name;
        std::function<void(scanner::ResultActions&)> act;
        const char* listFile;
        const char* listContent;
        Lines startedArguments; // empty: the uploader is not started
    } cases[] = {
        {"report", [](auto& a) { a.reportFalsePositive(0); }, "False.txt",
         "C:\\windows\\my file.exe\r\n", Lines{"p"}},
        // No suspicious rows: the files are written, nothing is started.
        {"submit", [](auto& a) { a.submitSuspicious(); }, "SF.txt", "", Lines{}},
    };
    // Each case builds a fresh OneDetection. Reporting row 0 writes its path with CR LF to
    // False.txt and starts VeskarSubmit from the program folder with the single argument "p".
    // Submitting with no suspicious rows writes an empty SF.txt and a digest list, but starts
    // nothing.
    for (const auto& c : cases) {
        OneDetection rig;
        c.act(*rig.actions);
        EXPECT_EQ(test::readAll(rig.f.programFolder() / c.listFile), c.listContent) << c.name;
        if (c.startedArguments.empty()) {
            EXPECT_TRUE(rig.launcher.started.empty()) << c.name;
            auto digests = test::readAll(rig.f.programFolder() / "data/lib76.dat");
            // 34 bytes is one 32-character digest plus CR and LF.
            EXPECT_EQ(digests.size(), 34u) << digests; // one digest and CR LF
        } else {
            ASSERT_EQ(rig.launcher.started.size(), 1u) << c.name;
            EXPECT_EQ(rig.launcher.started[0].program, rig.f.programFolder() / "VeskarSubmit");
            EXPECT_EQ(rig.launcher.started[0].arguments, c.startedArguments);
        }
    }
}

// The word is matched without regard to case: A gives Quick, b Custom, c Full, and any other word
// falls back to Full. handleCommandLine returns true and starts the scan.
TEST(ScannerModel, CommandLineWordsChooseTheMode) {
    struct Case {
        const char* word;
        ScanMode mode;
    } cases[] = {{"A", ScanMode::Quick},
                 {"b", ScanMode::Custom},
                 {"c", ScanMode::Full},
                 {"Whatever", ScanMode::Full}};
    for (const auto& c : cases) {
        ModelRig rig;
        auto& m = rig.open();
        EXPECT_TRUE(m.handleCommandLine({c.word}));
        EXPECT_EQ(m.view().mode, c.mode) << c.word;
        EXPECT_EQ(m.view().scanState, scanner::ScanState::Running);
        // A second call is ignored. "a" alone would mean Quick, yet the mode stays.
        EXPECT_TRUE(m.handleCommandLine({"a"})); // handled once only
        EXPECT_EQ(m.view().mode, c.mode);
        // Lets the started scan finish before the rig is torn down.
        rig.runToEnd();
    }
}

// The right-click word, accepted in either case, reads the file list from veskar.tmp and first
// asks whether to update. Answering yes returns false and starts a program from the program folder
// instead of scanning. Answering no scans only the listed file (total 1), lists its detection, and
// leaves veskar.tmp empty.
TEST(ScannerModel, RightClickAsksToUpdateFirst) {
    ModelRig rig;
    rig.f.file("C:\\x\\one.exe", test::ScanFixture::mz("one"));
    test::TempDir::writeAt(rig.f.programFolder() / "veskar.tmp", "C:\\x\\one.exe\r\n");
    auto& m = rig.open();
    rig.dialogs.answers = {true};
    EXPECT_FALSE(m.handleCommandLine({"YOUJIAN"}));
    ASSERT_EQ(rig.launcher.started.size(), 1u);
    EXPECT_EQ(rig.launcher.started[0].program, rig.f.programFolder() / "Veskar ZazeDaduroz");

    ModelRig second;
    second.f.file("C:\\x\\one.exe", test::ScanFixture::mz("one"));
    second.f.sign("--name", "Trojan.One", "C:\\x\\one.exe");
    test::TempDir::writeAt(second.f.programFolder() / "veskar.tmp", "C:\\x\\one.exe\r\n");
    auto& m2 = second.open();
    second.dialogs.answers = {false};
    EXPECT_TRUE(m2.handleCommandLine({"youjian"}));
    second.runToEnd();
    EXPECT_EQ(m2.view().totalLabel, "1");
    ASSERT_EQ(m2.rows().detections().size(), 1u);
    EXPECT_EQ(test::readAll(second.f.programFolder() / "veskar.tmp"), "");
}

// Fifty plain files at slow speed keep the scan live across these calls. toggleScan steps from
// Idle to Running, from Running to Paused and back again. stopScan returns to Idle with the
// stopped text, and the stop button is enabled only while a scan runs.
TEST(ScannerModel, ScanStateFollowsStartPauseResumeAndStop) {
    ModelRig rig;
    for (int i = 0; i < 50; ++i)
        rig.f.file("C:\\windows\\f" + std::to_string(i), "x");
    auto& m = rig.open();
    m.checkMode(ScanMode::Quick);
    m.setSpeed(scanner::ScanSpeed::Slow);
    EXPECT_FALSE(m.view().stopEnabled);
    m.toggleScan();
    EXPECT_EQ(m.view().scanState, scanner::ScanState::Running);
    EXPECT_TRUE(m.view().stopEnabled);
    m.toggleScan();
    EXPECT_EQ(m.view().scanState, scanner::ScanState::Paused);
    m.toggleScan();
    EXPECT_EQ(m.view().scanState, scanner::ScanState::Running);
    m.stopScan();
    EXPECT_EQ(m.view().scanState, scanner::ScanState::Idle);
    EXPECT_EQ(m.view().pathLabel, "已经停止扫描!");
    EXPECT_FALSE(m.view().stopEnabled);
    // Lets the stopped session wind down before the rig is destroyed.
    rig.runToEnd();
}

// A missing list file is reported in one dialog that names it, yet open() still returns an idle
// model.
TEST(ScannerModel, MissingListFileIsShownAndTheWindowStillOpens) {
    ModelRig rig;
    std::filesystem::remove(rig.f.programFolder() / "data/lib5.dat");
    auto& m = rig.open();
    ASSERT_EQ(rig.dialogs.shown.size(), 1u);
    EXPECT_NE(rig.dialogs.shown[0].text.find("lib5.dat"), std::string::npos);
    EXPECT_EQ(m.view().scanState, scanner::ScanState::Idle);
}
