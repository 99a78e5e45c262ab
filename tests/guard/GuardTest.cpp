/*
 * Runs the guard program as a separate process against a demo program folder made by the data
 * tool, and checks what it writes to guard.log and what it sends as desktop notifications. Each
 * test gets a fresh temporary folder and a private D-Bus session bus. A Python notification server
 * on that bus records each Notify call as one line of a file. The guard works on its own, so every
 * result is found by polling files with a time limit.
 */
#include "Process.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

using namespace veskar;
using Lines = std::vector<std::string>;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Paths to the programs and fixture that the build passes in as definitions.
const std::string kTool = VESKAR_DATA_TOOL;
const std::string kGuard = VESKAR_GUARD;
const std::string kQuarantine = VESKAR_QUARANTINE;
const std::string kNotificationServer = VESKAR_FIXTURES "/notification_server.py";

// A trailing carriage return is dropped, so logs written with CRLF compare the same as LF.
Lines linesOf(const std::string& text) {
    Lines lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// Counts lines, not occurrences: a line holding part twice still adds one.
std::size_t countContaining(const Lines& lines, const std::string& part) {
    std::size_t n = 0;
    for (const auto& line : lines)
        n += line.find(part) != std::string::npos;
    return n;
}

// An empty string while the file does not exist yet, so polling can start before the guard has
// created its log.
std::string readOrEmpty(const fs::path& file) {
    std::error_code ec;
    return fs::exists(file, ec) ? test::readAll(file) : std::string();
}

// Waits up to ten seconds for `file` to hold `count` lines containing `part`.
bool waitForLines(const fs::path& file, const std::string& part, std::size_t count = 1) {
    // 200 polls, 50 ms apart, give the ten seconds.
    for (int i = 0; i < 200; ++i) {
        if (countContaining(linesOf(readOrEmpty(file)), part) >= count) return true;
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

// A private session bus with a notification service that records every Notify call.
class PrivateSessionBus {
public:
    explicit PrivateSessionBus(const fs::path& folder) : m_calls(folder / "notifications") {
        fs::path socket = folder / "bus";
        std::string address = "unix:path=" + socket.string();
        // The bus listens on a socket inside the test folder. The loop waits up to 200 × 25 ms = 5
        // s for the socket to appear before clients are pointed at it.
        m_bus = test::startProcess(
            {"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + address});
        for (int i = 0; i < 200 && !fs::exists(socket); ++i)
            std::this_thread::sleep_for(25ms);
        ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
        fs::path ready = folder / "server-ready";
        // The server creates the ready file once it serves, and the loop waits up to 400 × 25 ms =
        // 10 s for it. SetUp fails the test if it never appears.
        m_server = test::startProcess(
            {"/usr/bin/python3", kNotificationServer, m_calls.string(), ready.string()});
        for (int i = 0; i < 400 && !fs::exists(ready); ++i)
            std::this_thread::sleep_for(25ms);
        m_ready = fs::exists(ready);
    }
    ~PrivateSessionBus() {
        // The server is stopped before the bus it is connected to.
        test::stopProcess(m_server);
        test::stopProcess(m_bus);
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    bool ready() const { return m_ready; }
    const fs::path& calls() const { return m_calls; }

private:
    fs::path m_calls;
    // -1 means no process was started.
    pid_t m_bus = -1;
    pid_t m_server = -1;
    bool m_ready = false;
};

class GuardTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The data tool writes the demo program folder, with its drive_c tree and product.ini.
        auto made = test::runProcess({kTool, "demo", demo.string()});
        ASSERT_EQ(made.status, 0) << made.err;
        // The demo's trojan sample; its bytes are the threat written into watched folders in every
        // test.
        trojan = test::readAll(drive / "windows/system32/svchost32.exe");
        ASSERT_TRUE(bus.ready()) << "the notification service did not start";
    }
    void TearDown() override { stop(); }
    void start(const std::string& productIniTail = {}) {
        // The tail is appended to product.ini before the guard process is launched, so a setting
        // such as the quarantine action is in the file from the start.
        if (!productIniTail.empty()) {
            std::ofstream ini(demo / "product.ini", std::ios::app | std::ios::binary);
            ini << productIniTail;
        }
        guard = test::startProcess({kGuard, "--program-folder", demo.string()});
        // Tests run only after the guard has logged its tab-delimited started line.
        ASSERT_TRUE(waitForLines(log, "\tstarted\t")) << readOrEmpty(log);
    }
    void stop() {
        // guard is reset to -1, so TearDown can call stop again after a test already did.
        if (guard > 0) test::stopProcess(guard);
        guard = -1;
    }
    // Writes the file in pieces with pauses, first each piece through its own open and close
    // (each close is a settled file, examined as it is then), then the rest through one
    // descriptor held open (a file still being written waits for its close).
    void writeInPieces(const fs::path& file) {
        // The trojan is cut into pieces of about a sixth of its size; for a 600-byte sample each
        // piece is 101 bytes. The first two go through separate opens, the rest through one
        // descriptor.
        std::size_t piece = trojan.size() / 6 + 1;
        std::size_t at = 0;
        for (int i = 0; i < 2; ++i, at += piece) {
            std::ofstream out(file, std::ios::app | std::ios::binary);
            out << trojan.substr(at, piece);
            out.close();
            std::this_thread::sleep_for(60ms);
        }
        std::ofstream out(file, std::ios::app | std::ios::binary);
        for (; at < trojan.size(); at += piece) {
            out << trojan.substr(at, piece);
            // Each piece is flushed, so the bytes reach the file while it is still open.
            out.flush();
            std::this_thread::sleep_for(60ms);
        }
    }
    Lines detections() { return linesOf(readOrEmpty(log)); }

    // dir is declared before bus, so the folder exists when the bus starts in it and is removed
    // only after the bus is stopped.
    test::TempDir dir;
    PrivateSessionBus bus{dir.path()};
    fs::path demo = dir / "demo";
    fs::path drive = demo / "drive_c";
    fs::path log = demo / "guard.log";
    std::string trojan;
    pid_t guard = -1;
};

const std::string kThreat = "Trojan.Win32.DemoAgent";

} // namespace

TEST_F(GuardTest, AFileWrittenInPiecesIsReportedOnceInTheLogAndByNotification) {
    start();
    writeInPieces(drive / "windows/fresh.exe");
    ASSERT_TRUE(waitForLines(log, "C:\\windows\\fresh.exe")) << readOrEmpty(log);
    ASSERT_TRUE(waitForLines(bus.calls(), "fresh.exe")) << readOrEmpty(bus.calls());
    // Waits one second so that a second report, if one were made, would reach the log.
    std::this_thread::sleep_for(1s); // time for a second report, which must not come
    Lines lines = detections();
    EXPECT_EQ(countContaining(lines, "fresh.exe"), 1u) << readOrEmpty(log);
    // The log line holds the threat name, the Windows path and the status that the file was
    // reported.
    EXPECT_EQ(countContaining(lines, kThreat + "\tC:\\windows\\fresh.exe\t已提示"), 1u);
    Lines calls = linesOf(readOrEmpty(bus.calls()));
    ASSERT_EQ(calls.size(), 1u) << readOrEmpty(bus.calls());
    // Without the suite's choice variable the notification offers no actions.
    EXPECT_NE(calls[0].find("\"actions\": []"), std::string::npos) << "no actions offered";
    // The body is the threat name, a newline and the path, as escaped in the recorded JSON line.
    EXPECT_NE(calls[0].find(kThreat + "\\nC:\\\\windows\\\\fresh.exe"), std::string::npos)
        << calls[0];
    EXPECT_TRUE(fs::exists(drive / "windows/fresh.exe")) << "reported only, not acted on";

    // A file moved in, and a file in a folder made after the start.
    fs::create_directories(drive / "stage");
    test::TempDir::writeAt(drive / "stage/moved.exe", trojan);
    // This file arrives by rename instead of being written in place.
    fs::rename(drive / "stage/moved.exe", drive / "windows/moved.exe");
    // A folder made after the start must be watched too, down to its own subfolder.
    fs::create_directories(drive / "windows/newdir/deeper");
    test::TempDir::writeAt(drive / "windows/newdir/deeper/inner.exe", trojan);
    EXPECT_TRUE(waitForLines(log, "C:\\windows\\moved.exe")) << readOrEmpty(log);
    EXPECT_TRUE(waitForLines(log, "C:\\windows\\newdir\\deeper\\inner.exe")) << readOrEmpty(log);
    // A clean file is examined and left alone.
    test::TempDir::writeAt(drive / "windows/clean.exe", "MZ just a clean program");
    // One second for any report of the clean file, which must not come.
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(countContaining(detections(), "clean.exe"), 0u);
}

TEST_F(GuardTest, QuarantineModeQuarantinesAndTheFileIsRestoredByteIdentical) {
    // The guard's action is set to quarantine in product.ini, written with CRLF lines.
    start("[guard]\r\naction=quarantine\r\n");
    writeInPieces(drive / "windows/Temp/payload.exe");
    ASSERT_TRUE(waitForLines(log, "C:\\windows\\Temp\\payload.exe\t已隔离")) << readOrEmpty(log);
    EXPECT_FALSE(fs::exists(drive / "windows/Temp/payload.exe"));
    // The quarantine is also recorded once in his.log.
    EXPECT_EQ(countContaining(linesOf(readOrEmpty(demo / "his.log")), "payload.exe"), 1u);
    stop(); // a restored file would otherwise be quarantined again

    auto list = test::runProcess({kQuarantine, "--program-folder", demo.string(), "list"});
    ASSERT_EQ(list.status, 0) << list.err;
    Lines rows = linesOf(list.out);
    ASSERT_EQ(rows.size(), 1u) << list.out;
    EXPECT_NE(rows[0].find("C:\\windows\\Temp\\payload.exe"), std::string::npos);
    auto restored =
        test::runProcess({kQuarantine, "--program-folder", demo.string(), "restore", "1"});
    EXPECT_EQ(restored.status, 0) << restored.err;
    EXPECT_EQ(readOrEmpty(drive / "windows/Temp/payload.exe"), trojan);
}

TEST_F(GuardTest, AnUpdateOfTheListsIsUsedForTheNextFile) {
    start();
    auto sample = dir.write("sample.exe", "MZ a threat the lists learn after the start");
    auto added = test::runProcess(
        {kTool, "add-signatures", demo.string(), "--name", "Trojan.Win32.Fresh", sample.string()});
    ASSERT_EQ(added.status, 0) << added.err;
    // late.exe is written only after the guard logs that it reloaded, so it is examined with the
    // new lists.
    ASSERT_TRUE(waitForLines(log, "\treloaded\t")) << readOrEmpty(log);
    test::TempDir::writeAt(drive / "windows/late.exe", test::readAll(sample));
    EXPECT_TRUE(waitForLines(log, "Trojan.Win32.Fresh\tC:\\windows\\late.exe")) << readOrEmpty(log);
}

// The service offers actions and the user chooses "隔离并清除" in the notification.
class GuardActionTest : public GuardTest {
protected:
    // Set for the whole suite before any guard starts, and removed after it, so the other
    // GuardTest tests see no choice.
    static void SetUpTestSuite() { ::setenv("VESKAR_TEST_CHOOSE", "quarantine", 1); }
    static void TearDownTestSuite() { ::unsetenv("VESKAR_TEST_CHOOSE"); }
};

TEST_F(GuardActionTest, QuarantineChosenInTheNotificationQuarantinesTheFile) {
    start();
    test::TempDir::writeAt(drive / "windows/offered.exe", trojan);
    ASSERT_TRUE(waitForLines(log, "C:\\windows\\offered.exe\t已提示")) << readOrEmpty(log);
    // The file is first reported, then quarantined once the choice arrives.
    ASSERT_TRUE(waitForLines(log, "C:\\windows\\offered.exe\t已隔离")) << readOrEmpty(log);
    EXPECT_FALSE(fs::exists(drive / "windows/offered.exe"));
    Lines calls = linesOf(readOrEmpty(bus.calls()));
    ASSERT_EQ(calls.size(), 1u);
    // The actions come as identifier and label pairs: quarantine and ignore.
    EXPECT_NE(calls[0].find("\"actions\": [\"quarantine\", \"隔离并清除\", \"ignore\", \"忽略\"]"),
              std::string::npos)
        << calls[0];
    stop();
    auto list = test::runProcess({kQuarantine, "--program-folder", demo.string(), "list"});
    EXPECT_NE(list.out.find("C:\\windows\\offered.exe"), std::string::npos) << list.out;
}

TEST_F(GuardTest, TheWatchLimitIsAWarningNamingTheFolder) {
    ::setenv("VESKAR_GUARD_MAX_WATCHES", "3", 1);
    // The limit of three watches is in the environment when the guard starts. It is removed right
    // after, so it reaches no later process.
    start();
    ::unsetenv("VESKAR_GUARD_MAX_WATCHES");
    Lines lines = detections();
    // Reaching the limit is logged as a warning, not a failure, and the warning names the folder.
    ASSERT_GE(countContaining(lines, "\twarning\tthe watch limit is reached: "), 1u)
        << readOrEmpty(log);
    EXPECT_NE(readOrEmpty(log).find(drive.string()), std::string::npos) << "names the folder";
    // Still running, and still watching what it could.
    EXPECT_EQ(::kill(guard, 0), 0);
}
