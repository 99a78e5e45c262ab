#include "HttpServer.h"
#include "RecordingLauncher.h"
#include "ScriptedDialogs.h"
#include "TempDir.h"
#include "common/ProfileFile.h"
#include "console/ConsoleModel.h"
#include "console/ui/ConsoleWindow.h"
#include "console/ui/WebPanelView.h"
#include "tools/DemoData.h"

#include <QProcess>
#include <QTest>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

using namespace veskar;
namespace fs = std::filesystem;

namespace {

// The site's nine pages on a test server that the browser asks as its proxy: a proxy is
// asked for the whole address ("http://panels.test/veskar1.html"), which the server looks up
// below its root as "http:/panels.test/veskar1.html".
void servePages(const test::HttpServer& server) {
    for (const auto& panel : console::WebPanels) {
        std::string path(panel.path);
        if (path.ends_with("/")) path += "index.html";
        test::TempDir::writeAt(server.root() / "http:/panels.test" / path,
                               "<html><head><title>veskar</title></head><body>x</body></html>");
    }
}

// The processes below `pid` (children, their children, ...).
std::set<int> descendants(int pid) {
    std::set<int> found;
    bool grew = true;
    while (grew) {
        grew = false;
        for (const auto& entry : fs::directory_iterator("/proc")) {
            std::string name = entry.path().filename().string();
            if (name.find_first_not_of("0123456789") != std::string::npos) continue;
            std::ifstream stat(entry.path() / "stat");
            std::string line;
            if (!std::getline(stat, line) || line.rfind(')') == std::string::npos) continue;
            std::istringstream rest(line.substr(line.rfind(')') + 1));
            std::string state;
            int parent = 0;
            rest >> state >> parent;
            int child = std::stoi(name);
            if ((parent == pid || found.count(parent)) && found.insert(child).second) grew = true;
        }
    }
    return found;
}

} // namespace

// The nine panels' pages belong to one profile, the panels' own, which keeps nothing on disk.
TEST(WebPanelBrowser, PanelsShareOneProfileInMemory) {
    test::TempDir dir;
    ASSERT_TRUE(tools::layOutDemo(dir / "demo"));
    test::ScriptedDialogs dialogs;
    test::RecordingLauncher launcher;
    platform::SystemClock clock;
    console::ui::ConsoleWindow window(std::make_unique<console::ConsoleModel>(
        dir / "demo",
        console::ConsoleServices{
            dialogs, launcher, clock, false, dir / "demo/Veskar ZazeDaduroz", {}, "/proc"}));
    auto views = window.findChildren<console::ui::WebPanelView*>();
    ASSERT_EQ(views.size(), console::WebPanels.size());
    QWebEngineProfile* profile = console::ui::webPanelProfile();
    for (auto* view : views)
        EXPECT_EQ(view->page()->profile(), profile) << view->objectName().toStdString();
    EXPECT_NE(profile, QWebEngineProfile::defaultProfile());
    EXPECT_TRUE(profile->isOffTheRecord());
    EXPECT_EQ(profile->httpCacheType(), QWebEngineProfile::MemoryHttpCache);
    EXPECT_FALSE(profile->settings()->testAttribute(QWebEngineSettings::PluginsEnabled));
    EXPECT_TRUE(profile->settings()->testAttribute(QWebEngineSettings::JavascriptEnabled));
}

// The console run as users run it: its nine panels load in one renderer process, and the
// user's own browser switches still apply (here the one that makes the site's host name
// reach the test server, as its proxy).
TEST(WebPanelBrowser, ConsoleLoadsItsPanelsInOneRendererWithTheUsersSwitches) {
    test::HttpServer server;
    servePages(server);
    test::TempDir dir;
    ASSERT_TRUE(tools::layOutDemo(dir / "demo"));
    ASSERT_TRUE(writeProfileString(dir / "demo/product.ini", "web", "host", "panels.test"));
    fs::copy_file(VESKAR_CONSOLE, dir / "demo/Veskar ZazeDaduroz");

    QProcess console;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QTWEBENGINE_CHROMIUM_FLAGS",
                       QString("--proxy-server=http://127.0.0.1:%1").arg(server.port()));
    environment.insert("VESKAR_CONSOLE_TRACE", "1");
    environment.insert("VESKAR_INSTANCE_SLOT", QString("panels-test-%1").arg(::getpid()));
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    console.setProcessEnvironment(environment);
    console.start(QString::fromStdString((dir / "demo/Veskar ZazeDaduroz").string()), {});
    ASSERT_TRUE(console.waitForStarted());
    std::set<std::string> loaded;
    QByteArray pending;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            pending += console.readAllStandardError();
            for (int end; (end = pending.indexOf('\n')) >= 0; pending.remove(0, end + 1)) {
                QByteArray line = pending.left(end);
                if (line.startsWith("veskar-trace panel-loaded "))
                    loaded.insert(line.split(' ').value(2).toStdString());
            }
            return loaded.size() == console::WebPanels.size();
        },
        60000))
        << loaded.size() << " panels loaded";
    // One renderer beside the browser's zygote (two processes inside its sandbox, one as
    // root without it); a renderer per panel would make ten or more.
    std::size_t helpers = descendants(static_cast<int>(console.processId())).size();
    console.terminate();
    console.waitForFinished();
    EXPECT_LE(helpers, 3u);
    EXPECT_GE(helpers, 1u);
    std::set<std::string> requested;
    for (const auto& path : server.requests())
        requested.insert(path);
    for (const auto& panel : console::WebPanels) {
        std::string path = "http://panels.test/" + std::string(panel.path);
        EXPECT_TRUE(requested.count(path)) << path;
    }
}

// The browser's switches and the display's settings are the console's own: the programs it
// starts afterwards (the scanner, the user's web browser) get the user's environment back.
TEST(WebPanelBrowser, ProgramsStartedLaterGetTheUsersEnvironment) {
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--user-switch");
    qunsetenv("QT_XCB_GL_INTEGRATION");
    console::ui::prepareWebPanelBrowser();
    EXPECT_TRUE(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").startsWith("--user-switch --"));
    EXPECT_EQ(qgetenv("QT_XCB_GL_INTEGRATION"), "none");
    console::ui::restoreLaunchEnvironment();
    EXPECT_EQ(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"), "--user-switch");
    EXPECT_FALSE(qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION"));
}
