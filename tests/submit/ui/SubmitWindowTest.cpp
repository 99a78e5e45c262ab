/*
 * Shows submit::ui::SubmitWindow over a program folder made by falsePositiveFolder and checks that
 * the window runs the mode in its argument list once shown, then hides itself. Two fakes let a
 * send be caught mid-way: SilentServer accepts TCP connections but never answers, and HeldClock
 * blocks the sending thread inside now() until the test releases it. BrokenClock throws from
 * now(), so an error inside the send can be checked. The tests wait through QTest::qWaitFor, which
 * keeps Qt's event loop running while they wait.
 */
#include "submit/ui/SubmitWindow.h"
#include "FtpServer.h"
#include "Process.h"
#include "ScriptedDialogs.h"
#include "TempDir.h"
#include "common/ProfileFile.h"
#include "common/TextFile.h"
#include "tools/ProgramFolderInit.h"

#include <QListView>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <stdexcept>

using namespace veskar;

namespace {

// A program folder whose False.txt names one readable file, sending to `port`.
std::filesystem::path falsePositiveFolder(const test::TempDir& dir, int port) {
    auto folder = dir / "program";
    if (!tools::initProgramFolder(folder)) throw std::runtime_error("program folder");
    ProfileFile ini = ProfileFile::load(folder / "product.ini");
    ini.write("samples", "host", "127.0.0.1");
    ini.write("samples", "port", std::to_string(port));
    ini.write("samples", "user", test::FtpServer::User);
    ini.write("drives", "C", (dir / "c").string());
    if (!ini.save(folder / "product.ini")) throw std::runtime_error("product.ini");
    test::TempDir::writeAt(dir / "c/x/false.exe", "MZ not a threat");
    if (!writeAnsiLines(folder / "False.txt", {"C:\\x\\false.exe"}))
        throw std::runtime_error("False.txt");
    return folder;
}

// A server that takes connections and never says a word: a transfer to it hangs until it
// is ended.
class SilentServer {
public:
    // The address is zeroed, so port 0 asks the kernel for a free port, which getsockname reads
    // back. The socket is never accepted from, but the listen backlog of 4 lets the kernel
    // complete connections anyway. A client's connect therefore succeeds, and the client then
    // waits for a reply that never comes.
    SilentServer() : m_fd(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(m_fd, 4) != 0 ||
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("silent server");
        m_port = ntohs(address.sin_port);
    }
    ~SilentServer() { ::close(m_fd); }
    int port() const { return m_port; }

private:
    int m_fd;
    int m_port = 0;
};

// A clock that holds the thread asking it until the test lets it go.
class HeldClock : public platform::Clock {
public:
    // Records the call, then waits under the mutex until release(). The predicate covers spurious
    // wakeups and also a release() that came first, in which case it returns at once.
    std::chrono::system_clock::time_point now() const override {
        std::unique_lock lock(m_mutex);
        m_asked = true;
        m_changed.wait(lock, [this] { return m_released; });
        return std::chrono::system_clock::now();
    }
    bool asked() const {
        std::lock_guard lock(m_mutex);
        return m_asked;
    }
    // The flag is set under the lock and the notify follows the unlock, so the woken thread can
    // take the mutex straight away.
    void release() {
        {
            std::lock_guard lock(m_mutex);
            m_released = true;
        }
        m_changed.notify_all();
    }

private:
    // These members are mutable because now() is a const override, yet it must lock, wait and
    // record the call.
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    mutable bool m_asked = false;
    bool m_released = false;
};

// A clock that fails whoever asks it.
class BrokenClock : public platform::Clock {
public:
    std::chrono::system_clock::time_point now() const override {
        throw std::runtime_error("no clock");
    }
};

} // namespace

TEST(SubmitWindow, RunsItsModeOnceShownAndCloses) {
    test::FtpServer server;
    std::filesystem::create_directories(server.root() / "dirsf");
    test::TempDir dir;
    auto folder = falsePositiveFolder(dir, server.port());

    test::ScriptedDialogs dialogs;
    platform::SystemClock clock;
    // The window takes the argument list at construction, but the send starts only once the window
    // is shown.
    submit::ui::SubmitWindow window(folder, dialogs, clock, {"VeskarSubmit", "P"});
    EXPECT_EQ(window.windowTitle(), QString::fromUtf8("Veskar反木马"));
    // Before show(): a fixed 415×251 size and Button1 disabled with its sending label.
    EXPECT_EQ(window.size(), QSize(415, 251));
    auto* button = window.findChild<QPushButton*>("Button1");
    EXPECT_EQ(button->text(), QString::fromUtf8("正在上报"));
    EXPECT_FALSE(button->isEnabled());
    window.show();
    // Allows up to 20 s for the send to finish and the window to hide itself.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.isVisible(); }, 20000));
    auto* list = window.findChild<QListView*>("ListBox1");
    ASSERT_EQ(list->model()->rowCount(), 1);
    EXPECT_EQ(list->model()->index(0, 0).data().toString(), "C:\\x\\false.exe");
    // One dialog, with the title shown after a good send, and one archive in dirsf.
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].title, "恭喜");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(server.root() / "dirsf"),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(SubmitWindow, ClosingMidSendEndsTheTransferAndClosesOnceTheJobHasEnded) {
    SilentServer server;
    test::TempDir dir;
    auto folder = falsePositiveFolder(dir, server.port());
    test::ScriptedDialogs dialogs;
    HeldClock clock; // held as the archive is named, before it is written
    submit::ui::SubmitWindow window(folder, dialogs, clock, {"VeskarSubmit", "p"});
    window.show();
    // Waits until the sending thread is blocked in now(), so the close below lands in the middle
    // of the send.
    ASSERT_TRUE(QTest::qWaitFor([&] { return clock.asked(); }));

    // close() returns at once (the job is still held); the window stays until the job ends.
    EXPECT_FALSE(window.close());
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.busy());
    // Only after release can the job go on and end; the window then hides on its own.
    clock.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.isVisible(); }, 20000));
    EXPECT_FALSE(window.busy());
    EXPECT_TRUE(dialogs.shown.empty()); // an ended transfer is no failure to tell
    // The archive was written whole before the window could go; unsent, it stays in Temp.
    std::vector<std::filesystem::path> archives;
    // Only .zip files in Temp are counted.
    for (const auto& entry : std::filesystem::directory_iterator(folder / "Temp"))
        if (entry.path().extension() == ".zip") archives.push_back(entry.path());
    ASSERT_EQ(archives.size(), 1u);
    // unzip -l lists the entries without needing a password, and exit status 0 shows the archive
    // is readable.
    auto listing = test::runProcess({"unzip", "-l", archives[0].string()});
    EXPECT_EQ(listing.status, 0) << listing.err;
    EXPECT_NE(listing.out.find("false.exe"), std::string::npos) << listing.out;
}

TEST(SubmitWindow, AnErrorInsideTheSendIsTheSendsFailureMessage) {
    test::TempDir dir;
    // Port 21 is never contacted, because the clock throws while the archive is being named.
    auto folder = falsePositiveFolder(dir, 21);
    test::ScriptedDialogs dialogs;
    BrokenClock clock;
    submit::ui::SubmitWindow window(folder, dialogs, clock, {"VeskarSubmit", "p"});
    window.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.isVisible(); }, 20000));
    ASSERT_EQ(dialogs.shown.size(), 1u);
    // The exception raised in the send is shown as the ordinary failure text, and busy() is false
    // afterwards.
    EXPECT_EQ(dialogs.shown[0].title, "错误");
    EXPECT_EQ(dialogs.shown[0].text, submit::FailureText);
    EXPECT_FALSE(window.busy());
}
