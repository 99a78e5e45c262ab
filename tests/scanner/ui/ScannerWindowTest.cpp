#include "scanner/ui/ScannerWindow.h"
#include "Process.h"
#include "RecordingLauncher.h"
#include "ScriptedDialogs.h"
#include "SecondInstance.h"
#include "TempDir.h"
#include "common/InstanceSlot.h"
#include "tools/DemoData.h"
#include "uicommon/Style.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include <thread>

using namespace veskar;
using namespace std::chrono_literals;

namespace {

// The scanner window over a demo program folder, with scripted dialogs and launcher.
struct WindowRig {
    test::TempDir dir;
    test::ScriptedDialogs dialogs;
    test::RecordingLauncher launcher;
    platform::SystemClock clock;
    std::unique_ptr<platform::ServiceControlManager> manager =
        platform::makeFileServiceTable(dir / "services");
    std::unique_ptr<scanner::ui::ScannerWindow> window;

    explicit WindowRig(std::vector<std::string> arguments) {
        if (!tools::layOutDemo(dir / "demo")) throw std::runtime_error("demo");
        scanner::ScannerServices s{
            dialogs, launcher, clock, *manager, [this](const platform::DriveMap& drives) {
                return platform::makeDeleteFileDevices(dir / "services", drives);
            }};
        auto model = std::make_unique<scanner::ScannerWindowModel>(dir / "demo", s);
        model->sessionEndDelay = 0ms;
        window = std::make_unique<scanner::ui::ScannerWindow>(std::move(model), arguments);
    }
    QPushButton* button(const char* name) { return window->findChild<QPushButton*>(name); }
    QString cell(const char* view, int row, int column) {
        auto* v = window->findChild<QTableView*>(view);
        return v->model()->index(row, column).data().toString();
    }
    int rows(const char* view) { return window->findChild<QTableView*>(view)->model()->rowCount(); }
};

} // namespace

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
    for (int i = 0; i < 80; ++i)
        test::TempDir::writeAt(rig.dir / "demo/drive_c/windows/many" / std::to_string(i), "x");
    rig.window->show();
    rig.window->model().checkMode(scanner::ScanMode::Quick);
    rig.window->model().setSpeed(scanner::ScanSpeed::Slow);
    QPushButton* start = rig.button("Button1");
    QPushButton* stop = rig.button("Button_stop");
    EXPECT_EQ(start->text(), QString::fromUtf8("开始扫描"));
    EXPECT_FALSE(stop->isEnabled());
    for (const char* caption : {"暂停扫描", "继续扫描", "暂停扫描"}) {
        QTest::mouseClick(start, Qt::LeftButton);
        EXPECT_EQ(start->text(), QString::fromUtf8(caption));
        EXPECT_TRUE(stop->isEnabled());
    }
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
    std::filesystem::copy_file(VESKAR_SCANNER, program);
    EXPECT_TRUE(test::secondStartEndsAtOnce(program, {}, {"a"}));
}

TEST(ScannerWindow, QtTextsAreChineseAndEachMenuHasItsOwnCaptions) {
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
    auto* folders = rig.window->findChild<QDialog*>("TForm2");
    ASSERT_TRUE(folders);
    EXPECT_EQ(folders->windowTitle(), "Veskar Anti-Spyware");
    EXPECT_EQ(folders->size(), QSize(332, 261));
    QTest::mouseClick(rig.button("suiButton4"), Qt::LeftButton);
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
