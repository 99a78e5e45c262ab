/*
 * Drives the console's main window end to end through a rig that lays out demo data in a temporary
 * folder, builds a ConsoleModel with scripted dialogs, a recording launcher and the system clock,
 * wraps it in a ConsoleWindow and starts it. Tests find widgets by object name, act through
 * simulated clicks, emitted signals or direct model calls, and use QTest::qWaitFor to let
 * background work settle before checking labels, lists and the recorded dialogs. Tests that need
 * the network start a local HTTP or FTP server and point product.ini at it through the rig's
 * prepare hook. The web panel helpers serve and collect pages in console::WebPanels order, so an
 * index means the same panel in both.
 */
#include "console/ui/ConsoleWindow.h"
#include "FtpServer.h"
#include "HttpServer.h"
#include "Process.h"
#include "RecordingLauncher.h"
#include "ScriptedDialogs.h"
#include "SecondInstance.h"
#include "TempDir.h"
#include "common/InstanceSlot.h"
#include "common/PackageSignature.h"
#include "common/ProfileFile.h"
#include "common/TextFile.h"
#include "console/ui/SubmissionPage.h"
#include "console/ui/WebPanelView.h"
#include "tools/DemoData.h"
#include "uicommon/Style.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <thread>

using namespace veskar;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Members are destroyed in reverse order, so the window goes first, before the clock, launcher,
// dialogs and temporary folder that were handed to its model.
struct ConsoleWindowRig {
    test::TempDir dir;
    test::ScriptedDialogs dialogs;
    test::RecordingLauncher launcher;
    platform::SystemClock clock;
    std::unique_ptr<console::ui::ConsoleWindow> window;

    // The prepare hook receives the demo folder and may edit its files, such as product.ini or
    // his.log, before the model is built from them.
    explicit ConsoleWindowRig(
        const std::function<void(const std::filesystem::path&)>& prepare = {}) {
        // A constructor cannot use gtest's ASSERT macros, so a failed layout throws instead; gtest
        // then reports the exception as a failure of the test.
        if (!tools::layOutDemo(dir / "demo")) throw std::runtime_error("demo");
        // Runs after the demo exists and before the model is constructed, so every edit is already
        // in place when the model is built.
        if (prepare) prepare(dir / "demo");
        // The same services the hidden-start test builds by hand, except that there the fourth
        // field is true; here it is false and start() gets no arguments, so the window shows.
        auto model = std::make_unique<console::ConsoleModel>(
            dir / "demo",
            console::ConsoleServices{
                dialogs, launcher, clock, false, dir / "demo/Veskar ZazeDaduroz", {}, "/proc"});
        window = std::make_unique<console::ui::ConsoleWindow>(std::move(model));
        window->start({});
    }
    // The tab widget is looked up by object name on each call; a null result would crash every
    // caller, so its name must stay in step with the window.
    QTabWidget* pages() { return window->findChild<QTabWidget*>("PageControl1"); }
};

} // namespace

TEST(ConsoleWindow, TabsTrayMenuAndLabels) {
    ConsoleWindowRig rig;
    EXPECT_EQ(rig.window->windowTitle(), QString::fromUtf8("Veskar反木马 4.3 简体中文版"));
    // The window opens at a fixed size, which the web-frame and history-column tests rely on.
    EXPECT_EQ(rig.window->size(), QSize(758, 557));
    EXPECT_TRUE(rig.window->isVisible());
    QStringList tabs;
    for (int i = 0; i < rig.pages()->count(); ++i)
        tabs << rig.pages()->tabText(i);
    EXPECT_EQ(tabs, (QStringList{"查杀木马", "探测可疑模块", "提交样本", "智能升级", "系统快照",
                                 "综合设置", "查杀历史", "联系我们"}));
    // The web panel object names do not follow tab order; each must merely exist somewhere in the
    // window.
    for (const char* browser : {"WebBrowser2", "WebBrowser8", "WebBrowser5", "WebBrowser3",
                                "WebBrowser10", "WebBrowser4", "WebBrowser6", "WebBrowser7"})
        EXPECT_TRUE(rig.window->findChild<QWidget*>(browser)) << browser;
    QStringList menu;
    // Separators are written as "-" so that the expected list fixes both the action texts and
    // where the separators fall.
    for (QAction* a : rig.window->trayMenu()->actions())
        menu << (a->isSeparator() ? "-" : a->text());
    EXPECT_EQ(menu, (QStringList{"打开Veskar反木马", "-", "快速扫描", "全盘扫描", "自定义扫描", "-",
                                 "提交样本", "智能升级", "-", "访问官方网站", "-", "关闭", "-",
                                 "打开Veskar反木马"}));
    EXPECT_EQ(rig.window->findChild<QLabel*>("Label_Scan_mode")->text(),
              QString::fromUtf8("未扫描"));
    // The tray's quick scan starts the scanner and updates the labels, the window stays.
    rig.window->trayMenu()->findChild<QAction*>("QuickScan2")->trigger();
    // The recording launcher only notes the start, so exactly one entry means a single scanner
    // launch and nothing else.
    EXPECT_EQ(rig.launcher.started.size(), 1u);
    EXPECT_EQ(rig.window->findChild<QLabel*>("Label_Scan_mode")->text(),
              QString::fromUtf8("快速扫描"));
}

// At the window's fixed size, in the product's style, every web frame shows whole: its
// borders inside its tab, its panel inside its borders.
TEST(ConsoleWindow, WebFramesShowWholeInTheirTabs) {
    // The style is applied before the rig builds the window, because margins and frame sizes, and
    // so every geometry checked here, depend on it.
    veskar::ui::applyProductStyle(*qApp);
    ConsoleWindowRig rig;
    for (int i = 0; i < rig.pages()->count(); ++i) {
        rig.pages()->setCurrentIndex(i);
        QApplication::processEvents();
        QWidget* page = rig.pages()->widget(i);
        // A tab's page sits in the tab widget's internal stack; that stack's rectangle, clipped to
        // the tab widget, is the area the user can actually see.
        QWidget* stack = page->parentWidget();
        QRect shown = QRect(stack->mapTo(rig.pages(), QPoint()), stack->size())
                          .intersected(rig.pages()->rect());
        for (auto* view : page->findChildren<console::ui::WebPanelView*>()) {
            QWidget* frame = view->parentWidget();
            // Only views whose parent is a group box count as framed panels; any other view is
            // skipped.
            if (!qobject_cast<QGroupBox*>(frame)) continue; // the contact tab's left panel
            // Each framed panel is fixed at 276 by 401 pixels, whatever the tab.
            EXPECT_EQ(frame->size(), QSize(276, 401));
            QRect at(frame->mapTo(rig.pages(), QPoint()), frame->size());
            EXPECT_TRUE(shown.contains(at))
                << "tab " << i << ": frame " << at.x() << "," << at.y() << " " << at.width() << "x"
                << at.height() << " in " << shown.x() << "," << shown.y() << " " << shown.width()
                << "x" << shown.height();
            // The frame's border takes one pixel on each side, so a 276 by 401 frame leaves a 274
            // by 399 interior at (1,1), and the view's geometry must lie within it.
            QRect inside = frame->rect().adjusted(1, 1, -1, -1);
            EXPECT_TRUE(inside.contains(view->geometry()))
                << "tab " << i << ": panel " << view->geometry().y() << "+"
                << view->geometry().height() << " in a frame of " << frame->height();
        }
    }
}

// Without a tray host the window is restored from the task bar: failed panels load again
// as after a restore from the tray.
TEST(ConsoleWindow, RestoreFromTheTaskBarReloadsFailedPanels) {
    ConsoleWindowRig rig;
    int loads = 0;
    // loadWebPanels is a replaceable hook on the model, so counting calls shows whether a restore
    // asked for a reload without loading anything.
    rig.window->model().loadWebPanels = [&] { ++loads; };
    rig.window->setWindowState(Qt::WindowMinimized);
    rig.window->setWindowState(Qt::WindowNoState);
    EXPECT_EQ(loads, 0) << "the panels were fine";
    // Reporting a document whose title is not the site's marks the panels as failed, so the next
    // restore must load them again.
    rig.window->model().webDocumentComplete("not the site");
    rig.window->setWindowState(Qt::WindowMinimized);
    rig.window->setWindowState(Qt::WindowNoState);
    EXPECT_EQ(loads, 1);
}

// The browser's own context menu (tabs 1 and 4) speaks Chinese.
TEST(ConsoleWindow, WebPanelMenusAreInChinese) {
    ConsoleWindowRig rig;
    auto* view = rig.window->findChild<console::ui::WebPanelView*>("WebBrowser8");
    ASSERT_TRUE(view);
    QString back = view->pageAction(QWebEnginePage::Back)->text();
    // The pattern matches any character in the CJK Unified Ideographs block, U+4E00 to U+9FFF, so
    // one Chinese character in the Back action's text is enough.
    EXPECT_TRUE(back.contains(QRegularExpression("[\\x{4e00}-\\x{9fff}]"))) << back.toStdString();
}

// Started hidden ("/EN"), the balloon waits for the tray to take the icon in (sent before,
// it never shows); the window is centred when it first shows.
TEST(ConsoleWindow, StartedHiddenTheBalloonWaitsForTheTray) {
    test::TempDir dir;
    ASSERT_TRUE(tools::layOutDemo(dir / "demo"));
    test::ScriptedDialogs dialogs;
    test::RecordingLauncher launcher;
    platform::SystemClock clock;
    // Built by hand rather than with the rig, because this start needs the fourth service field
    // set to true and the "/EN" argument.
    auto model = std::make_unique<console::ConsoleModel>(
        dir / "demo",
        console::ConsoleServices{
            dialogs, launcher, clock, true, dir / "demo/Veskar ZazeDaduroz", {}, "/proc"});
    console::ui::ConsoleWindow window(std::move(model));
    bool docked = false;
    int asked = 0;
    // The hook counts how often the window polls the tray and answers with whatever docked holds
    // at that moment.
    window.trayDocked = [&] {
        ++asked;
        return docked;
    };
    window.start({"/EN"});
    EXPECT_FALSE(window.isVisible());
    // The tray was asked again (not only at start) and still had no icon: no balloon yet.
    ASSERT_TRUE(QTest::qWaitFor([&] { return asked >= 3; }, 5000));
    EXPECT_EQ(window.balloonsShown(), 0);
    docked = true;
    // Once the tray reports the icon, exactly one balloon has to follow: it is neither dropped nor
    // shown twice.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.balloonsShown() == 1; }, 5000));
    window.restoreMainWindow();
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_TRUE(screen);
    // Up to 4 pixels of offset in total is allowed for rounding; for example an offset of (2,-2)
    // has a Manhattan length of 4 and passes.
    QPoint off = window.frameGeometry().center() - screen->availableGeometry().center();
    EXPECT_LE(off.manhattanLength(), 4) << off.x() << "," << off.y();
}

// Enough rows to scroll: the date shows whole within the view (it was cut to "2026-12-1"
// once the scroll bar came); a threat name gets the width of its text as far as the path
// keeps its first width (no longer cut at 100 px), its whole text in the tooltip; no column
// is narrower than its first width.
TEST(ConsoleWindow, HistoryColumnsFitTheirTexts) {
    veskar::ui::applyProductStyle(*qApp);
    // A short, a medium and a long threat name, so that the name column is checked both where the
    // name fits whole and where it cannot.
    for (const char* name :
         {"木马(X)", "木马(Trojan.Win32.Agent)", "木马(TrojanDropper.Win32.Agent.verylong)"}) {
        SCOPED_TRACE(name);
        ConsoleWindowRig rig([&](const fs::path& demo) {
            // Sixty identical rows are enough to bring up the vertical scroll bar, which narrows
            // the viewport the columns must fit in.
            std::vector<std::string> lines(60, std::string(name) + ",C:\\a.exe,2026-12-13");
            ASSERT_TRUE(writeAnsiLines(demo / "his.log", lines));
        });
        rig.pages()->setCurrentIndex(console::HistoryTab);
        QApplication::processEvents();
        auto* list = rig.window->findChild<QTreeView*>("ListView1");
        ASSERT_EQ(list->model()->rowCount(), 60);
        QFontMetrics metrics(list->font());
        int nameText = metrics.horizontalAdvance(QString::fromUtf8(name));
        int dateText = metrics.horizontalAdvance("2026-12-13");
        // The viewport width excludes the scroll bar, so it is the real room the three columns
        // have.
        int room = list->viewport()->width();
        // Each column keeps its starting width as a floor: 100 for the name, 250 for the path, and
        // at least 70 or the date's text width for the date.
        EXPECT_GE(list->columnWidth(0), 100);
        EXPECT_GE(list->columnWidth(1), 250);
        EXPECT_GE(list->columnWidth(2), std::max(70, dateText));
        EXPECT_LE(list->columnWidth(0) + list->columnWidth(1) + list->columnWidth(2), room)
            << "the date lies within the view";
        // The name is only required to show whole when its text plus 12 pixels of padding, the
        // path's 250 and the date column fit; with a 150 pixel name, an 80 pixel date column and
        // 500 of room, 150+12+250+80 = 492, so the name column must be at least 150.
        if (nameText + 12 + 250 + list->columnWidth(2) <= room) {
            EXPECT_GE(list->columnWidth(0), nameText) << "the name fits: shown whole";
        }
        // However narrow the column, the tooltip always carries the full threat name.
        EXPECT_EQ(list->model()->index(0, 0).data(Qt::ToolTipRole).toString(),
                  QString::fromUtf8(name));
    }
}

TEST(ConsoleWindow, InfoDialogEndsOnTheFirstTab) {
    ConsoleWindowRig rig;
    // Index 6 is the history tab, and the model's view state follows the current tab index.
    rig.pages()->setCurrentIndex(6);
    EXPECT_EQ(rig.window->model().view().tab, 6);
    // Afterwards the first tab is current and enabled while the tab that was showing is disabled.
    rig.window->showInfoDialog(QString::fromUtf8("升级"), QString::fromUtf8("完成"));
    EXPECT_EQ(rig.pages()->currentIndex(), 0);
    EXPECT_FALSE(rig.pages()->widget(6)->isEnabled());
    EXPECT_TRUE(rig.pages()->widget(0)->isEnabled());
}

TEST(ConsoleWindow, SecondStartRaisesTheFirstAndEnds) {
    test::TempDir dir;
    ASSERT_TRUE(tools::layOutDemo(dir / "demo"));
    auto program = dir / "demo/Veskar ZazeDaduroz";
    // VESKAR_CONSOLE names the built console executable; copying it into the demo folder makes
    // both starts run from the same place with the same demo data.
    std::filesystem::copy_file(VESKAR_CONSOLE, program);
    // The first starts hidden in the tray ("/EN"); the second asks it to come forward.
    EXPECT_TRUE(test::secondStartEndsAtOnce(program, {"/EN"}, {}));
}

TEST(ConsoleWindow, SnapshotTab) {
    ConsoleWindowRig rig;
    rig.pages()->setCurrentIndex(console::SnapshotTab);
    auto* executables = rig.window->findChild<QCheckBox*>("CheckBox_kuaizhao_MZ");
    auto* allFiles = rig.window->findChild<QCheckBox*>("CheckBox_kuaizhao_All");
    ASSERT_TRUE(executables && allFiles);
    EXPECT_TRUE(executables->isChecked());
    EXPECT_FALSE(allFiles->isChecked());
    // The two checkboxes act as a pair: ticking all files unticks the executables box, and the
    // model's executablesOnly setting follows.
    QTest::mouseClick(allFiles, Qt::LeftButton); // the pair: one ticked, the other not
    EXPECT_FALSE(executables->isChecked());
    EXPECT_FALSE(rig.window->model().snapshot().executablesOnly());
    QTest::mouseClick(allFiles, Qt::LeftButton);
    EXPECT_TRUE(executables->isChecked());
    EXPECT_TRUE(rig.window->model().snapshot().executablesOnly());

    auto* date = rig.window->findChild<QLabel*>("Label_kuaizhao_shijian");
    EXPECT_EQ(date->text(), QString::fromUtf8("还未创建快照"));
    // Emitting linkActivated stands in for a click on the label's link, which starts creating the
    // snapshot.
    emit rig.window->findChild<QLabel*>("Label_chuanjiankuaizhao_anniu")->linkActivated("#");
    auto* creating = rig.window->findChild<QGroupBox*>("GroupBox_chuanjiankuaizhao");
    // The group that shows progress is hidden once the snapshot is complete; the snapshot runs in
    // the background, hence the long wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return creating->isHidden(); }, 60000));
    EXPECT_EQ(rig.dialogs.shown.back().text, "已经完成!");
    EXPECT_NE(date->text(), QString::fromUtf8("还未创建快照"));

    // A new executable in the Windows folder is listed by the check.
    auto windows = rig.window->model().drives().toNative("C:\\windows");
    // toNative maps a path as the console sees it to a real path inside the demo, and returns
    // nothing when no drive maps it.
    ASSERT_TRUE(windows);
    // The file is written after the snapshot was taken, so the check should report it as new.
    test::TempDir::writeAt(*windows / "fresh.exe", "MZ fresh");
    auto* check = rig.window->findChild<QPushButton*>("Button_kuaizhao_jiance");
    EXPECT_EQ(check->text(), QString::fromUtf8("开始检测"));
    QTest::mouseClick(check, Qt::LeftButton);
    auto* result = rig.window->findChild<QLabel*>("Label_kuaizhao_jiance_path");
    // The check runs in the background; its finish is recognised by the result text naming exactly
    // one changed or new file.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return result->text() ==
                   QString::fromUtf8("已经完成检测,发现 1 个文件被修改或者新生成的.");
        },
        60000))
        << result->text().toStdString();
    EXPECT_EQ(check->text(), QString::fromUtf8("开始检测"));
    auto* list = rig.window->findChild<QTreeView*>("ListView_kuaizhao");
    ASSERT_EQ(list->model()->rowCount(), 1);
    QModelIndex first = list->model()->index(0, 0);
    EXPECT_EQ(first.data().toString(), QString::fromUtf8("C:\\windows\\fresh.exe"));
    // A row found by the check starts ticked.
    EXPECT_EQ(first.data(Qt::CheckStateRole), Qt::Checked);
    // The select-all box starts ticked, so one click unticks every row, and the model's row
    // records it.
    QTest::mouseClick(rig.window->findChild<QCheckBox*>("CheckBox_kuaizhao_quanxuan"),
                      Qt::LeftButton);
    EXPECT_FALSE(rig.window->model().snapshot().rows()[0].checked);
}

TEST(ConsoleWindow, DetectionTabOnTheDemo) {
    ConsoleWindowRig rig;
    rig.pages()->setCurrentIndex(console::DetectionTab);
    auto* group = rig.window->findChild<QGroupBox*>("GroupBox_tance_1");
    // The detection group stays hidden until a detection runs.
    EXPECT_TRUE(group->isHidden());
    auto* start = rig.window->findChild<QPushButton*>("Button_tance_star_1");
    EXPECT_EQ(start->text(), QString::fromUtf8("开始探测"));
    QTest::mouseClick(start, Qt::LeftButton);
    auto* label = rig.window->findChild<QLabel*>("Label12");
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return label->text() == QString::fromUtf8("已经完成!"); }, 60000))
        << label->text().toStdString();
    EXPECT_EQ(start->text(), QString::fromUtf8("开始探测"));
    auto* list = rig.window->findChild<QListView*>("CheckListBox2");
    QStringList found;
    for (int i = 0; i < list->model()->rowCount(); ++i)
        found << list->model()->index(i, 0).data().toString();
    // The demo holds one unknown executable in the drivers tree and one in Temp.
    EXPECT_EQ(found.size(), 2) << found.join("; ").toStdString();
    // The clean button empties the list at once, with no wait.
    QTest::mouseClick(rig.window->findChild<QPushButton*>("Button_tance_clean_6"), Qt::LeftButton);
    EXPECT_EQ(list->model()->rowCount(), 0);
}

TEST(ConsoleWindow, UpdateTabRunsTheCheckBesideTheWindow) {
    test::HttpServer server;
    test::TempDir keys;
    // Yields the public key when a key pair could be written, and nothing otherwise.
    auto publicKey = generateSigningKey(keys / "signing.pem");
    ASSERT_TRUE(publicKey);
    // The version list is served as up.txt and its contents lead the check to report that no newer
    // version exists.
    test::TempDir::writeAt(server.root() / "ver/up.txt", "2.0918\r\n1.2\r\n4.3\r\n1.0\r\n1.0\r\n");
    // The check fetches a signature next to the list, so the file must be signed with the key the
    // console is given.
    ASSERT_TRUE(signFile(keys / "signing.pem", server.root() / "ver/up.txt"));
    ConsoleWindowRig rig([&](const fs::path& demo) {
        // Both the server address and the public key go into product.ini before the model reads
        // it.
        ASSERT_TRUE(writeProfileString(demo / "product.ini", "update", "base", server.base()));
        ASSERT_TRUE(writeProfileString(demo / "product.ini", "update", "public_key", *publicKey));
    });
    rig.pages()->setCurrentIndex(console::UpdateTab);
    auto* button = rig.window->findChild<QPushButton*>("Button_Up_Check");
    auto* list = rig.window->findChild<QTreeView*>("ListView_Up");
    ASSERT_TRUE(button && list);
    EXPECT_EQ(button->text(), QString::fromUtf8("升级检测"));
    QTest::mouseClick(button, Qt::LeftButton);
    // Done means the check button is usable again and the list holds its one result line.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return rig.window->model().updateCheckEnabled() && list->model()->rowCount() == 1; },
        30000))
        << button->isEnabled() << " " << list->model()->rowCount() << " "
        << rig.dialogs.shown.size();
    EXPECT_EQ(list->model()->index(0, 0).data().toString(),
              QString::fromUtf8("现在已经是最新版本。"));
    ASSERT_FALSE(rig.dialogs.shown.empty());
    EXPECT_EQ(rig.dialogs.shown.back().text, "没有可升级信息. 现在已经是最新版本");
    // After the check the window is back on the scan tab.
    EXPECT_EQ(rig.pages()->currentIndex(), console::ScanTab);
    // isEnabledTo ignores the state of the update page itself, so this holds even though the page
    // may be disabled now that another tab is current.
    EXPECT_TRUE(button->isEnabledTo(rig.pages()->widget(console::UpdateTab)));
    // Exactly two requests, the list and then its signature, and nothing else.
    EXPECT_EQ(server.requests(), (std::vector<std::string>{"/ver/up.txt", "/ver/up.txt.sig"}));
}

TEST(ConsoleWindow, SubmissionTabSendsTheTickedFiles) {
    test::FtpServer server;
    fs::create_directories(server.root() / "dirtro");
    ConsoleWindowRig rig([&](const fs::path& demo) {
        ProfileFile ini = ProfileFile::load(demo / "product.ini");
        // Points sample uploads at the local FTP server, with the server's own user name.
        ini.write("samples", "host", "127.0.0.1");
        ini.write("samples", "port", std::to_string(server.port()));
        ini.write("samples", "user", test::FtpServer::User);
        ASSERT_TRUE(ini.save(demo / "product.ini"));
    });
    rig.pages()->setCurrentIndex(console::SubmitTab);
    auto* page = rig.window->submissionPage();
    ASSERT_TRUE(page);
    auto one = rig.dir.write("picked/one.exe", "MZ one");
    auto two = rig.dir.write("picked/two.exe", "MZ two");
    // The hook stands in for the file dialog and returns the two files just written.
    page->chooseFiles = [&] {
        return QStringList{QString::fromStdString(one.string()),
                           QString::fromStdString(two.string())};
    };
    auto* del = rig.window->findChild<QPushButton*>("Button_FTP_del");
    // Delete stays disabled until a row is selected.
    EXPECT_FALSE(del->isEnabled());
    QTest::mouseClick(rig.window->findChild<QPushButton*>("Button_FTP_Open"), Qt::LeftButton);
    auto* list = rig.window->findChild<QListView*>("CheckListBox1");
    ASSERT_EQ(list->model()->rowCount(), 2);
    EXPECT_EQ(list->model()->index(1, 0).data(Qt::CheckStateRole), Qt::Checked);
    // Clicking the centre of the first row selects it, which enables delete.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualRect(list->model()->index(0, 0)).center());
    EXPECT_TRUE(del->isEnabled());
    auto* group = rig.window->findChild<QGroupBox*>("GroupBox_FTP");
    EXPECT_TRUE(group->isHidden());
    QTest::mouseClick(rig.window->findChild<QPushButton*>("Button_FTP_Up"), Qt::LeftButton);
    // Choosing more files is blocked while the upload runs.
    EXPECT_FALSE(rig.window->findChild<QPushButton*>("Button_FTP_Open")->isEnabled());
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !rig.window->model().submission().submitting(); }, 30000));
    ASSERT_FALSE(rig.dialogs.shown.empty());
    EXPECT_EQ(rig.dialogs.shown.back().text, "已经上报成功，我们会尽快分析处理! 谢谢!");
    // A successful upload empties the list, returns to the scan tab and leaves exactly one entry
    // in the server's dirtro folder.
    EXPECT_EQ(list->model()->rowCount(), 0);
    EXPECT_EQ(rig.pages()->currentIndex(), console::ScanTab);
    EXPECT_EQ(
        std::distance(fs::directory_iterator(server.root() / "dirtro"), fs::directory_iterator()),
        1);
}

namespace {

// The nine pages of the site on a test server, each titled "veskar" unless told otherwise.
void servePages(const test::HttpServer& server, const std::string& differentPage = {},
                const std::string& title = {}) {
    // A panel path ending in "/" is served as index.html, and each page has a small UTF-8 body.
    for (const auto& panel : console::WebPanels) {
        std::string path(panel.path);
        if (path.ends_with("/")) path += "index.html";
        // Only the page whose path equals differentPage gets the given title; every other page is
        // titled "veskar".
        std::string pageTitle = std::string(panel.path) == differentPage ? title : "veskar";
        test::TempDir::writeAt(server.root() / path, "<html><head><meta charset=\"utf-8\"><title>" +
                                                         pageTitle +
                                                         "</title></head><body>新闻</body></html>");
    }
}

// Views are returned in WebPanels order, looked up by each panel's browser name; a name with no
// widget gives a null entry.
std::vector<console::ui::WebPanelView*> panelsOf(console::ui::ConsoleWindow& window) {
    std::vector<console::ui::WebPanelView*> views;
    for (const auto& panel : console::WebPanels)
        views.push_back(static_cast<console::ui::WebPanelView*>(window.findChild<QWidget*>(
            QString::fromUtf8(panel.browser.data(), static_cast<int>(panel.browser.size())))));
    return views;
}

// completed() counts the documents a view has finished, so the result is true only when every view
// exists and has finished at least times documents.
bool allCompleted(const std::vector<console::ui::WebPanelView*>& views, int times) {
    return std::all_of(views.begin(), views.end(),
                       [times](auto* v) { return v && v->completed() >= times; });
}

} // namespace

TEST(ConsoleWindow, WebPanelsShowTheSiteOrTheFailureText) {
    test::HttpServer server;
    // The server then answers one panel with a title that differs only in letter case and another
    // with a 404; both must show the failure text.
    servePages(server, "veskar2.html", "Veskar"); // WebBrowser3 gets a title in another case
    server.setRules(R"({"/veskar5.html": {"status": 404}})"); // WebBrowser6
    ConsoleWindowRig rig([&](const fs::path& demo) {
        // The web host in product.ini points the panels at the local server before the model is
        // built.
        ASSERT_TRUE(writeProfileString(demo / "product.ini", "web", "host",
                                       "127.0.0.1:" + std::to_string(server.port())));
    });
    auto views = panelsOf(*rig.window);
    ASSERT_TRUE(QTest::qWaitFor([&] { return allCompleted(views, 1); }, 60000));
    for (std::size_t i = 0; i < views.size(); ++i) {
        // Indices 2 and 5 are the panels given the other title and the 404.
        bool shouldFail = i == 2 || i == 5;
        EXPECT_EQ(views[i]->showsFailure(), shouldFail) << console::WebPanels[i].browser;
        // A panel without its own context menu gets none at all.
        EXPECT_EQ(views[i]->contextMenuPolicy() == Qt::NoContextMenu,
                  !console::WebPanels[i].ownContextMenu);
    }
    EXPECT_EQ(views[0]->size(), QSize(436, 393));
    EXPECT_EQ(views[1]->size(), QSize(265, 384));
    rig.pages()->setCurrentIndex(console::UpdateTab); // a hidden panel's page runs slowly
    QString text;
    const QString failure = QString::fromUtf8("连接失败，请检查网络");
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // toPlainText answers later through its callback, so each poll checks the text left by
            // an earlier request, and waiting until it matches covers that delay.
            views[2]->page()->toPlainText([&](const QString& t) { text = t.trimmed(); });
            return text == failure;
        },
        20000))
        << text.toStdString();
    QTest::qWait(300); // writing the failure text completes no further document
    EXPECT_EQ(views[2]->completed(), 1);

    // Once every page is the site's, the flag is set and a restore loads nothing again.
    servePages(server);
    server.setRules("{}");
    rig.window->model().webDocumentComplete("Veskar"); // the flag as a failure leaves it
    // The flag is not set, so this restore loads every panel again, which completes each of them a
    // second time.
    rig.window->restoreMainWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return allCompleted(views, 2); }, 60000));
    for (auto* view : views)
        EXPECT_FALSE(view->showsFailure()) << view->objectName().toStdString();
    // Pages that load correctly set the flag that tells later restores nothing is needed.
    EXPECT_TRUE(rig.window->model().webPanelsLoaded());
    int loads = 0;
    auto loadPanels = rig.window->model().loadWebPanels;
    // Wrapping the hook keeps the real loading and counts the calls, so any reload would be seen.
    rig.window->model().loadWebPanels = [&] {
        ++loads;
        loadPanels();
    };
    rig.window->restoreMainWindow();
    EXPECT_EQ(loads, 0);
}

// Each list of the console is a view over its tab's rows: rows arriving, ticked and going are
// the model's insertions, changes and removals (checked by QAbstractItemModelTester), never a
// reset, so a selected row stays selected while rows arrive and the window redraws.
TEST(ConsoleWindow, ListsKeepTheSelectionWhileRowsArrive) {
    ConsoleWindowRig rig;
    console::ConsoleModel& m = rig.window->model();
    int added = 0;
    auto name = [&] { return "C:\\new" + std::to_string(++added) + ".exe"; };
    // The closure holds the rows by reference, so a tick read later reflects changes made through
    // the view.
    auto ticked = [](const console::TickedPaths& rows) {
        return [&rows](std::size_t r) { return std::optional<bool>(rows[r].checked); };
    };
    struct Case {
        const char* list;
        std::function<void(int)> add; // through the tab's own logic where it has a way
        std::function<void()> removeFirst;
        std::function<void()> clear;
        // Left empty for lists that have no check boxes, which skips the tick checks for those
        // cases.
        std::function<std::optional<bool>(std::size_t)> ticked; // none: the list has no ticks
    } cases[] = {
        {"CheckListBox2",
         [&](int n) {
             // Detection rows are appended directly as new, ticked entries with generated names.
             for (int i = 0; i < n; ++i)
                 m.detection().rows().append({name(), true, {}});
         },
         [&] { m.detection().rows().erase(0); }, [&] { m.detection().clearList(); },
         ticked(m.detection().rows())},
        {"ListView_kuaizhao",
         [&](int n) {
             for (int i = 0; i < n; ++i)
                 m.snapshot().rows().append({name(), true, {}});
         },
         [&] { m.snapshot().rows().erase(0); }, [&] { m.snapshot().clearList(); },
         ticked(m.snapshot().rows())},
        {"CheckListBox1",
         [&](int n) {
             // Submissions need real files, so each one is written under picked with a fresh
             // number before being added.
             std::vector<std::string> files;
             for (int i = 0; i < n; ++i)
                 files.push_back(rig.dir.write("picked/" + std::to_string(++added), "MZ").string());
             m.submission().addFiles(files);
         },
         [&] { m.submission().deleteSelected(0); }, [&] { m.submission().rows().clear(); },
         ticked(m.submission().rows())},
        {"ListView_Up",
         [&](int n) {
             // Update rows are log entries; they carry no tick.
             for (int i = 0; i < n; ++i)
                 m.update().addUpdateLogEntry(name());
         },
         [&] { m.update().rows().erase(0); },
         [&] { m.update().rows().clear(); },
         {}},
        {"ListView1", // a scan appends to his.log, "刷新" reads it again
         [&](int n) {
             // The history tab reads his.log, so rows arrive by rewriting the file and loading it
             // again; that reload must show up as insertions, not a reset.
             auto lines = readAnsiLines(rig.dir / "demo/his.log");
             ASSERT_TRUE(lines);
             for (int i = 0; i < n; ++i)
                 lines->push_back("木马(T)," + name() + ",2026-12-13");
             ASSERT_TRUE(writeAnsiLines(rig.dir / "demo/his.log", *lines));
             m.history().load();
         },
         {},
         [&] { m.history().clear(); },
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        auto* view = rig.window->findChild<QAbstractItemView*>(c.list);
        ASSERT_TRUE(view);
        QAbstractItemModel* rows = view->model();
        // In Fatal mode the tester aborts on the first breach of the item-model contract during
        // any change below.
        QAbstractItemModelTester check(rows, QAbstractItemModelTester::FailureReportingMode::Fatal);
        int resets = 0;
        // The connection is tied to this object, so it ends with the case and no later signal can
        // touch resets after it is out of scope.
        QObject counting; // ends the counting with this case
        QObject::connect(rows, &QAbstractItemModel::modelReset, &counting, [&] { ++resets; });
        // Counting from before lets a list start with rows, such as the history the demo already
        // holds.
        int before = rows->rowCount();
        c.add(3);
        ASSERT_EQ(rows->rowCount(), before + 3);
        // The second of the three new rows is selected; with 4 rows before, rows 4 to 6 arrive,
        // row 5 is selected and must still be row 5 after two more arrive.
        int selected = before + 1;
        QString text = rows->index(selected, 0).data().toString();
        view->selectionModel()->setCurrentIndex(
            rows->index(selected, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);

        c.add(2);
        // Forcing a redraw shows the selection survives painting as well as insertion.
        rig.window->render();
        EXPECT_EQ(rows->rowCount(), before + 5);
        ASSERT_EQ(view->selectionModel()->selectedRows().size(), 1);
        EXPECT_EQ(view->selectionModel()->selectedRows()[0].row(), selected);
        EXPECT_EQ(view->currentIndex().row(), selected);
        EXPECT_EQ(rows->index(selected, 0).data().toString(), text);

        if (c.ticked) { // a tick set in the view is the row's
            QModelIndex first = rows->index(before, 0);
            EXPECT_TRUE(rows->flags(first) & Qt::ItemIsUserCheckable);
            // Unticking through the model must reach the tab's own row and leave the next row
            // ticked.
            EXPECT_TRUE(rows->setData(first, Qt::Unchecked, Qt::CheckStateRole));
            EXPECT_EQ(c.ticked(before), false);
            EXPECT_EQ(first.data(Qt::CheckStateRole), Qt::Unchecked);
            EXPECT_EQ(c.ticked(before + 1), true);
        }
        // History has no way to remove a single row, so it skips this step.
        if (c.removeFirst) { // the selection moves with its row
            c.removeFirst();
            ASSERT_EQ(view->selectionModel()->selectedRows().size(), 1);
            // Removing the first row moves the selection up one row, still on the same text.
            EXPECT_EQ(view->selectionModel()->selectedRows()[0].row(), selected - 1);
            EXPECT_EQ(rows->index(selected - 1, 0).data().toString(), text);
        }
        c.clear();
        EXPECT_EQ(rows->rowCount(), 0);
        // Emptying the list must also go through row removals, so the reset count stays at zero.
        EXPECT_EQ(resets, 0);
    }
}
