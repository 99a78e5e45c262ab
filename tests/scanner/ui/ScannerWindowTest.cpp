/*
 * Drives the scanner window through its widgets, found by object name, over a demo program folder
 * laid out in a temporary directory. WindowRig builds the window model from scripted dialogs, a
 * recording launcher and a file-backed service table. Its helpers read table cells, wait for a
 * scan or a removal to end, and check files through the model's drive map. HeldRemoval blocks the
 * removal at its first file through the beforeEachFile hook, so a test can act on the window
 * mid-removal and then let the removal continue. Waiting uses QTest::qWaitFor, which keeps
 * processing events, so results the removal posts back reach the widgets.
 */
#include "scanner/ui/ScannerWindow.h"
#include "Process.h"
#include "RecordingLauncher.h"
#include "ScriptedDialogs.h"
#include "SecondInstance.h"
#include "TempDir.h"
#include "common/InstanceSlot.h"
#include "scanner/ScanHistory.h"
#include "tools/DemoData.h"
#include "uicommon/Style.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

using namespace veskar;
using namespace std::chrono_literals;

namespace {

// The scanner window over a demo program folder, with scripted dialogs and launcher.
struct WindowRig {
    // Declared first so it is constructed before manager and the services lambda, which both build
    // paths from it.
    test::TempDir dir;
    test::ScriptedDialogs dialogs;
    test::RecordingLauncher launcher;
    platform::SystemClock clock;
    // Uses dir, which works only because dir is declared above; members initialize in declaration
    // order.
    std::unique_ptr<platform::ServiceControlManager> manager =
        platform::makeFileServiceTable(dir / "services");
    // Declared last, so it is destroyed first, before the members that were handed to its model.
    std::unique_ptr<scanner::ui::ScannerWindow> window;

    explicit WindowRig(std::vector<std::string> arguments) {
        // A constructor cannot fail a gtest assertion, so a demo that cannot be laid out throws
        // instead.
        if (!tools::layOutDemo(dir / "demo")) throw std::runtime_error("demo");
        scanner::ScannerServices s{
            dialogs, launcher, clock, *manager, [this](const platform::DriveMap& drives) {
                return platform::makeDeleteFileDevices(dir / "services", drives);
            }};
        auto model = std::make_unique<scanner::ScannerWindowModel>(dir / "demo", s);
        // A zero delay keeps the tests from waiting at the end of each session.
        model->sessionEndDelay = 0ms;
        // The arguments reach the window; the tests pass "a" to start a quick scan on show.
        window = std::make_unique<scanner::ui::ScannerWindow>(std::move(model), arguments);
    }
    QPushButton* button(const char* name) { return window->findChild<QPushButton*>(name); }
    // Reads the display text of one cell of the named table view's model.
    QString cell(const char* view, int row, int column) {
        auto* v = window->findChild<QTableView*>(view);
        return v->model()->index(row, column).data().toString();
    }
    int rows(const char* view) { return window->findChild<QTableView*>(view)->model()->rowCount(); }
    // Shows the window (started with "a") and waits for the quick scan's four detections.
    bool scanned() {
        window->show();
        // qWaitFor returns false if the condition is still unmet after 20 s, and the callers
        // assert on that.
        return QTest::qWaitFor(
            [&] {
                // Both parts are needed: rows can appear while the scan is still running, and only
                // the caption's return marks its end.
                return rows("ListView1") == 4 &&
                       button("Button1")->text() == QString::fromUtf8("开始扫描");
            },
            20000);
    }
    // Taken in model order before any removal, so tests can later check each file by index.
    std::vector<std::string> detectedPaths() {
        std::vector<std::string> paths;
        for (const auto& row : window->model().rows().detections())
            paths.push_back(row.path);
        return paths;
    }
    bool exists(const std::string& windowsPath) {
        // toNative gives no value for a path on no drive, and that case counts as not existing.
        auto native = window->model().drives().toNative(windowsPath);
        return native && std::filesystem::exists(*native);
    }
    // The removal's end is seen as its buttons coming back.
    bool removalEnded() {
        // Button3 is disabled for as long as a removal runs, as the mid-removal test checks.
        return QTest::qWaitFor([&] { return button("Button3")->isEnabled(); }, 20000);
    }
    // Matches title and text exactly against every dialog shown so far, in any order.
    bool shown(const std::string& title, const std::string& text) {
        for (const auto& s : dialogs.shown)
            if (s.title == title && s.text == text) return true;
        return false;
    }
};

// Holds a removal at its first file until the test lets it go.
class HeldRemoval {
public:
    // The hook counts each arrival and blocks until release(); once released it passes every later
    // file at once, because m_released never goes back to false.
    scanner::RemovalStepHook hook() {
        return [this](const scanner::RemovalTarget&) {
            std::unique_lock lock(m_mutex);
            ++m_arrivals;
            // The predicate form returns at once if release came first and ignores spurious
            // wakeups.
            m_changed.wait(lock, [this] { return m_released; });
        };
    }
    bool arrived() {
        // Uses qWaitFor's default timeout, so a removal that never reaches its first file fails
        // the assertion instead of hanging.
        return QTest::qWaitFor([this] {
            std::lock_guard lock(m_mutex);
            return m_arrivals > 0;
        });
    }
    // The flag is set under the lock and the notify comes after unlocking, so a woken waiter sees
    // it set.
    void release() {
        {
            std::lock_guard lock(m_mutex);
            m_released = true;
        }
        m_changed.notify_all();
    }
    // Releasing here means a test that returns early through a failed ASSERT never leaves the
    // removal blocked in the hook.
    ~HeldRemoval() { release(); }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    // Only whether this is above zero is ever checked.
    int m_arrivals = 0;
    bool m_released = false;
};

} // namespace

// Title and size are checked at once after show. The Button1 caption must then switch to the
// running one within 5 s and back within 20 s. The quick scan must leave four detections, each
// with the unprocessed status in column 2, three rows in the file list and "4" in the count label.
TEST(ScannerWindow, StartedWithAQuickScansAndListsTheDemoDetections) {
    WindowRig rig({"a"});
    rig.window->show();
    EXPECT_EQ(rig.window->windowTitle(), QString::fromUtf8("Veskar反木马 4.3"));
    EXPECT_EQ(rig.window->size(), QSize(704, 546));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return rig.button("Button1")->text() == QString::fromUtf8("暂停扫描"); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return rig.button("Button1")->text() == QString::fromUtf8("开始扫描"); }, 20000));
    ASSERT_EQ(rig.rows("ListView1"), 4);
    for (int r = 0; r < 4; ++r)
        EXPECT_EQ(rig.cell("ListView1", r, 2), QString::fromUtf8("未处理"));
    EXPECT_EQ(rig.rows("ListView_sfile_1"), 3);
    EXPECT_EQ(rig.window->findChild<QLabel*>("Label_spy")->text(), "4");
}

TEST(ScannerWindow, StartButtonShowsTheScanStateAndStopIsWired) {
    // The states themselves are the model's (ScannerModel.ScanStateFollows...): here only the
    // captions of each state and the wiring of the two buttons.
    WindowRig rig({});
    // Eighty extra files on the demo drive make the slow scan last while the three clicks are
    // made.
    for (int i = 0; i < 80; ++i)
        test::TempDir::writeAt(rig.dir / "demo/drive_c/windows/many" / std::to_string(i), "x");
    rig.window->show();
    rig.window->model().checkMode(scanner::ScanMode::Quick);
    rig.window->model().setSpeed(scanner::ScanSpeed::Slow);
    QPushButton* start = rig.button("Button1");
    QPushButton* stop = rig.button("Button_stop");
    EXPECT_EQ(start->text(), QString::fromUtf8("开始扫描"));
    EXPECT_FALSE(stop->isEnabled());
    // Each click on Button1 moves to the next caption (start, pause, resume), and stop stays
    // enabled throughout.
    for (const char* caption : {"暂停扫描", "继续扫描", "暂停扫描"}) {
        QTest::mouseClick(start, Qt::LeftButton);
        EXPECT_EQ(start->text(), QString::fromUtf8(caption));
        EXPECT_TRUE(stop->isEnabled());
    }
    // Stop returns Button1 to its idle caption, sets the status label and disables itself.
    QTest::mouseClick(stop, Qt::LeftButton);
    EXPECT_EQ(start->text(), QString::fromUtf8("开始扫描"));
    EXPECT_EQ(rig.window->findChild<QLabel*>("Label_Path")->text(),
              QString::fromUtf8("已经停止扫描!"));
    EXPECT_FALSE(stop->isEnabled());
}

TEST(ScannerWindow, SecondInstanceEndsAtOnce) {
    test::TempDir dir;
    ASSERT_TRUE(tools::layOutDemo(dir / "demo"));
    auto program = dir / "demo/VeskarScanner";
    // VESKAR_SCANNER is the built scanner's path from the build; the copy runs from the demo
    // folder.
    std::filesystem::copy_file(VESKAR_SCANNER, program);
    EXPECT_TRUE(test::secondStartEndsAtOnce(program, {}, {"a"}));
}

TEST(ScannerWindow, QtTextsAreChineseAndEachMenuHasItsOwnCaptions) {
    // The product style installs the Chinese texts that Qt's own dialogs take through the
    // QPlatformTheme context.
    ui::applyProductStyle(*qApp);
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "OK"), QString::fromUtf8("确定"));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QString::fromUtf8("取消"));
    WindowRig rig({});
    // Until a menu opens and takes the search list's names, each has its own captions.
    auto captionsOf = [&](const char* view) {
        QStringList captions;
        for (QAction* a : rig.window->findChild<QTableView*>(view)->findChild<QMenu*>()->actions())
            if (!a->isSeparator()) captions << a->text();
        return captions;
    };
    EXPECT_EQ(captionsOf("ListView1"),
              (QStringList{"Search on Google", "Search on Bing.com", "Search on Yahoo.com",
                           "Search on ASK.com", QString::fromUtf8("上传误报文件"),
                           QString::fromUtf8("文件定位")}));
    EXPECT_EQ(
        captionsOf("ListView_sfile_1"),
        (QStringList{"Google", "Bing.com", "Yahoo.com", "Ask.com", QString::fromUtf8("文件定位")}));
}

TEST(ScannerWindow, QuarantineButtonAndDialogsAreWired) {
    WindowRig rig({"a"});
    rig.window->show();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return rig.rows("ListView1") == 4 &&
                   rig.button("Button1")->text() == QString::fromUtf8("开始扫描");
        },
        20000));
    // The folder dialog already exists as a child of the window after the scan, before it is ever
    // shown.
    auto* folders = rig.window->findChild<QDialog*>("TForm2");
    ASSERT_TRUE(folders);
    EXPECT_EQ(folders->windowTitle(), "Veskar Anti-Spyware");
    EXPECT_EQ(folders->size(), QSize(332, 261));
    // suiButton4 quarantines and removes every detection. Afterwards the list is empty, the last
    // dialog reports 4 and the quarantine index holds 4 entries.
    QTest::mouseClick(rig.button("suiButton4"), Qt::LeftButton);
    ASSERT_TRUE(rig.removalEnded());
    EXPECT_EQ(rig.rows("ListView1"), 0);
    ASSERT_FALSE(rig.dialogs.shown.empty());
    EXPECT_EQ(rig.dialogs.shown.back().text, "清除木马病毒总数 : 4 个");
    auto* manager = rig.window->findChild<QDialog*>("TForm3");
    ASSERT_TRUE(manager);
    EXPECT_EQ(manager->windowTitle(), QString::fromUtf8("Veskar反木马 - 隔离区"));
    manager->show(); // loads the index as the modal showing does
    EXPECT_EQ(manager->findChild<QTreeView*>("ListView_Quarantine")->model()->rowCount(), 4);
    manager->hide();
}

// Trace: 4 detections with row 0 unticked leaves 3 targets. Mid-removal, row 0 is removed and a
// late finding is added, and the last target's file is rewritten, so it fails. The list ends with
// 4 − 1 + 1 − 2 = 2 rows: the failed one, then the late one.
TEST(ScannerWindow, WindowWorksOnWhileARemovalRunsAndEachRowGetsItsOwnStatus) {
    WindowRig rig({"a"});
    ASSERT_TRUE(rig.scanned());
    auto paths = rig.detectedPaths();
    auto& rows = rig.window->model().rows();
    rows.detections().setChecked(0, false); // left out of the removal
    HeldRemoval held;
    // The hook is set before the click, so the removal blocks at its first file.
    rig.window->removal().beforeEachFile = held.hook();
    QTest::mouseClick(rig.button("Button3"), Qt::LeftButton);
    ASSERT_TRUE(held.arrived());

    // The click has returned while the removal holds: the window takes other clicks and
    // refuses only what would conflict with the removal.
    for (const char* name : {"Button3", "suiButton4", "suiButton5", "Button1"})
        EXPECT_FALSE(rig.button(name)->isEnabled()) << name;
    EXPECT_FALSE(rig.window->findChild<QRadioButton*>("RadioButton2")->isEnabled());
    // Clearing the file list is not refused mid-removal and takes effect at once.
    QTest::mouseClick(rig.button("suiButton3"), Qt::LeftButton); // "清空"
    EXPECT_EQ(rig.rows("ListView_sfile_1"), 0);
    // Meanwhile the rows move: one goes, a finding arrives; and the last ticked file changes.
    rows.removeDetection(0);
    rows.addDetection(scanner::Detection{"Trojan.Late", "C:\\late.exe", std::nullopt});
    // Changes the file of the last ticked row after detection; that row ends with the failure
    // status and its file stays.
    test::TempDir::writeAt(*rig.window->model().drives().toNative(paths[3]), "MZ changed");
    held.release();

    ASSERT_TRUE(rig.removalEnded());
    EXPECT_TRUE(rig.window->findChild<QRadioButton*>("RadioButton2")->isEnabled());
    ASSERT_EQ(rig.rows("ListView1"), 2);
    EXPECT_EQ(rig.cell("ListView1", 0, 1), QString::fromStdString(paths[3]));
    EXPECT_EQ(rig.cell("ListView1", 0, 2), QString::fromUtf8("清除失败"));
    EXPECT_EQ(rig.cell("ListView1", 1, 1), "C:\\late.exe");
    EXPECT_EQ(rig.cell("ListView1", 1, 2), QString::fromUtf8("未处理"));
    EXPECT_EQ(rig.window->findChild<QLabel*>("Label_spy")->text(), "2");
    // The unticked file stays, the two removed ones are gone, and the changed one stays.
    EXPECT_TRUE(rig.exists(paths[0]));
    EXPECT_FALSE(rig.exists(paths[1]));
    EXPECT_FALSE(rig.exists(paths[2]));
    EXPECT_TRUE(rig.exists(paths[3]));
    EXPECT_TRUE(rig.shown("信息", "清除木马病毒总数 : 2 个"));
    // Only the two successful removals are added to the history.
    EXPECT_EQ(scanner::readHistory(rig.dir / "demo")->size(), 2u);
}

// Closing mid-removal returns false and leaves the window visible. After release the removal
// finishes the file it holds, stops, and the window then hides on its own. Trace: 4 detections
// minus the 1 quarantined leaves 3 rows and 1 history entry.
TEST(ScannerWindow, ClosingMidRemovalReturnsAtOnceAndTheRemovalEndsOnItsOwn) {
    WindowRig rig({"a"});
    ASSERT_TRUE(rig.scanned());
    auto paths = rig.detectedPaths();
    HeldRemoval held;
    rig.window->removal().beforeEachFile = held.hook();
    QTest::mouseClick(rig.button("suiButton4"), Qt::LeftButton); // "隔离并清除"
    ASSERT_TRUE(held.arrived());

    EXPECT_FALSE(rig.window->close()); // asks the removal to stop; nothing waits for it
    EXPECT_TRUE(rig.window->isVisible());
    held.release();
    // The window hides without a second close call once the removal has stopped.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !rig.window->isVisible(); }, 20000));
    EXPECT_FALSE(rig.window->removal().running());
    // The file it was on when asked went, whole, into the quarantine; the rest stay.
    EXPECT_FALSE(rig.exists(paths[0]));
    for (std::size_t i = 1; i < paths.size(); ++i)
        EXPECT_TRUE(rig.exists(paths[i])) << paths[i];
    EXPECT_EQ(scanner::readHistory(rig.dir / "demo")->size(), 1u);
    EXPECT_EQ(rig.rows("ListView1"), 3);
}

TEST(ScannerWindow, AnErrorInsideTheRemovalIsItsFailureDialog) {
    WindowRig rig({"a"});
    ASSERT_TRUE(rig.scanned());
    auto paths = rig.detectedPaths();
    // Throws for every file. The message surfaces as an error dialog, and no row, file or button
    // is left changed.
    rig.window->removal().beforeEachFile = [](const scanner::RemovalTarget&) {
        throw std::runtime_error("the disk went away");
    };
    QTest::mouseClick(rig.button("Button3"), Qt::LeftButton);
    ASSERT_TRUE(rig.removalEnded());
    EXPECT_TRUE(rig.shown("错误", "the disk went away"));
    ASSERT_EQ(rig.rows("ListView1"), 4);
    for (int r = 0; r < 4; ++r)
        EXPECT_EQ(rig.cell("ListView1", r, 2), QString::fromUtf8("未处理"));
    for (const auto& path : paths)
        EXPECT_TRUE(rig.exists(path)) << path;
    // The removal buttons are enabled again after the failure.
    EXPECT_TRUE(rig.button("suiButton4")->isEnabled());
}

// QAbstractItemModelTester in Fatal mode aborts on any breach of the model contract while rows
// change.
TEST(ScannerWindow, LogPageKeepsItsSelectionWhileHisLogGrows) {
    // The page is built but never shown to the user (its buttons stay disabled): its buttons'
    // signals stand in for clicks.
    WindowRig rig({});
    auto press = [&](const char* name) { emit rig.button(name)->clicked(); };
    auto* view = rig.window->findChild<QTreeView*>("ListView2");
    QAbstractItemModelTester tester(view->model(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Shared so the lambda's capture stays valid for as long as the connection lives, which
    // follows the model rather than this test.
    auto resets = std::make_shared<int>(0);
    QObject::connect(view->model(), &QAbstractItemModel::modelReset, [resets] { ++*resets; });
    std::filesystem::path folder = rig.dir / "demo";
    ASSERT_TRUE(scanner::clearHistory(folder));
    // The first line's path holds a comma, yet column 1 shows "C:\a,b.exe" whole. The first field
    // is taken as the name and the last as the date, leaving everything between as the path.
    ASSERT_TRUE(scanner::AppendHistory(
        folder, {"Trojan.A,C:\\a,b.exe,2026-12-01", "Trojan.B,C:\\b.exe,2026-12-02"}));
    // Button6 reloads the history into the view.
    press("Button6");
    ASSERT_EQ(view->model()->rowCount(), 2);
    EXPECT_EQ(view->model()->index(0, 1).data().toString(), "C:\\a,b.exe");
    view->setCurrentIndex(view->model()->index(1, 0));

    // A scan appends its lines: the rows shown stay, with the selection.
    ASSERT_TRUE(scanner::AppendHistory(folder, {"Trojan.C,C:\\c.exe,2026-12-03"}));
    // Row 1 stays current with the same name after the reload, so the new line was added as an
    // inserted row, not by a reset.
    press("Button6");
    ASSERT_EQ(view->model()->rowCount(), 3);
    EXPECT_EQ(view->currentIndex().row(), 1);
    EXPECT_EQ(view->currentIndex().data().toString(), "Trojan.B");

    press("Button5"); // "Clear All"
    EXPECT_EQ(view->model()->rowCount(), 0);
    // Zero resets proves neither reload nor clear-all reset the model; they insert and remove
    // rows.
    EXPECT_EQ(*resets, 0);
}
