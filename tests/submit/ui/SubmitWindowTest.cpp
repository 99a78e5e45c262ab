#include "submit/ui/SubmitWindow.h"
#include "FtpServer.h"
#include "ScriptedDialogs.h"
#include "TempDir.h"
#include "common/ProfileFile.h"
#include "common/TextFile.h"
#include "tools/ProgramFolderInit.h"

#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace veskar;

TEST(SubmitWindow, RunsItsModeOnceShownAndCloses) {
    test::FtpServer server;
    std::filesystem::create_directories(server.root() / "dirsf");
    test::TempDir dir;
    auto folder = dir / "program";
    ASSERT_TRUE(tools::initProgramFolder(folder));
    ProfileFile ini = ProfileFile::load(folder / "product.ini");
    ini.write("samples", "host", "127.0.0.1");
    ini.write("samples", "port", std::to_string(server.port()));
    ini.write("samples", "user", test::FtpServer::User);
    ini.write("drives", "C", (dir / "c").string());
    ASSERT_TRUE(ini.save(folder / "product.ini"));
    dir.write("c/x/false.exe", "MZ not a threat");
    ASSERT_TRUE(writeAnsiLines(folder / "False.txt", {"C:\\x\\false.exe"}));

    test::ScriptedDialogs dialogs;
    platform::SystemClock clock;
    submit::ui::SubmitWindow window(folder, dialogs, clock, {"VeskarSubmit", "P"});
    EXPECT_EQ(window.windowTitle(), QString::fromUtf8("Veskar反木马"));
    EXPECT_EQ(window.size(), QSize(415, 251));
    auto* button = window.findChild<QPushButton*>("Button1");
    EXPECT_EQ(button->text(), QString::fromUtf8("正在上报"));
    EXPECT_FALSE(button->isEnabled());
    window.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.isVisible(); }, 20000));
    EXPECT_EQ(window.findChild<QListWidget*>("ListBox1")->item(0)->text(), "C:\\x\\false.exe");
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].title, "恭喜");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(server.root() / "dirsf"),
                            std::filesystem::directory_iterator()),
              1);
}
