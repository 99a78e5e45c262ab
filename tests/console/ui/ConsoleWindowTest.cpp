#include "console/ui/ConsoleWindow.h"
#include "Process.h"
#include "RecordingLauncher.h"
#include "ScriptedDialogs.h"
#include "SecondInstance.h"
#include "TempDir.h"
#include "common/InstanceSlot.h"
#include "tools/DemoData.h"

#include <QLabel>
#include <QMenu>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <thread>

using namespace veskar;
using namespace std::chrono_literals;

namespace {

struct ConsoleWindowRig {
    test::TempDir dir;
    test::ScriptedDialogs dialogs;
    test::RecordingLauncher launcher;
    platform::SystemClock clock;
    std::unique_ptr<console::ui::ConsoleWindow> window;

    ConsoleWindowRig() {
        if (!tools::layOutDemo(dir / "demo")) throw std::runtime_error("demo");
        auto model = std::make_unique<console::ConsoleModel>(
            dir / "demo",
            console::ConsoleServices{
                dialogs, launcher, clock, false, dir / "demo/Veskar ZazeDaduroz", {}, "/proc"});
        window = std::make_unique<console::ui::ConsoleWindow>(std::move(model));
        window->start({});
    }
    QTabWidget* pages() { return window->findChild<QTabWidget*>("PageControl1"); }
};

} // namespace

TEST(ConsoleWindow, TabsTrayMenuAndLabels) {
    ConsoleWindowRig rig;
    EXPECT_EQ(rig.window->windowTitle(), QString::fromUtf8("Veskar反木马 4.3 简体中文版"));
    EXPECT_EQ(rig.window->size(), QSize(758, 557));
    EXPECT_TRUE(rig.window->isVisible());
    QStringList tabs;
    for (int i = 0; i < rig.pages()->count(); ++i)
        tabs << rig.pages()->tabText(i);
    EXPECT_EQ(tabs, (QStringList{"查杀木马", "探测可疑模块", "提交样本", "智能升级", "系统快照",
                                 "综合设置", "查杀历史", "联系我们"}));
    for (const char* browser : {"WebBrowser2", "WebBrowser8", "WebBrowser5", "WebBrowser3",
                                "WebBrowser10", "WebBrowser4", "WebBrowser6", "WebBrowser7"})
        EXPECT_TRUE(rig.window->findChild<QWidget*>(browser)) << browser;
    QStringList menu;
    for (QAction* a : rig.window->trayMenu()->actions())
        menu << (a->isSeparator() ? "-" : a->text());
    EXPECT_EQ(menu, (QStringList{"打开Veskar反木马", "-", "快速扫描", "全盘扫描", "自定义扫描", "-",
                                 "提交样本", "智能升级", "-", "访问官方网站", "-", "关闭", "-",
                                 "打开Veskar反木马"}));
    EXPECT_EQ(rig.window->findChild<QLabel*>("Label_Scan_mode")->text(),
              QString::fromUtf8("未扫描"));
    // The tray's quick scan starts the scanner and updates the labels, the window stays.
    rig.window->trayMenu()->findChild<QAction*>("QuickScan2")->trigger();
    EXPECT_EQ(rig.launcher.started.size(), 1u);
    EXPECT_EQ(rig.window->findChild<QLabel*>("Label_Scan_mode")->text(),
              QString::fromUtf8("快速扫描"));
}

TEST(ConsoleWindow, InfoDialogEndsOnTheFirstTab) {
    ConsoleWindowRig rig;
    rig.pages()->setCurrentIndex(6);
    EXPECT_EQ(rig.window->model().view().tab, 6);
    rig.window->showInfoDialog(QString::fromUtf8("升级"), QString::fromUtf8("完成"));
    EXPECT_EQ(rig.pages()->currentIndex(), 0);
    EXPECT_FALSE(rig.pages()->widget(6)->isEnabled());
    EXPECT_TRUE(rig.pages()->widget(0)->isEnabled());
}

TEST(ConsoleWindow, SecondStartRaisesTheFirstAndEnds) {
    test::TempDir dir;
    ASSERT_TRUE(tools::layOutDemo(dir / "demo"));
    auto program = dir / "demo/Veskar ZazeDaduroz";
    std::filesystem::copy_file(VESKAR_CONSOLE, program);
    // The first starts hidden in the tray ("/EN"); the second asks it to come forward.
    EXPECT_TRUE(test::secondStartEndsAtOnce(program, {"/EN"}, {}));
}
