/*
 * Drives submit::SubmitModel end to end against a local FTP fixture. Each test builds a program
 * folder with SubmitRig and writes a hand-off list (SF.txt or False.txt). It then runs a mode
 * through handleArguments or submitFalsePositive. Finally it checks what landed in the server's
 * dirsf folder, which texts ScriptedDialogs recorded, and what is left in the program folder.
 * arrived() and entries() read the results back, the latter by running zipinfo. A SubmitRig takes
 * the server's port when it is built, so the server must exist first.
 */
#include "FtpServer.h"
#include "Process.h"
#include "ScriptedDialogs.h"
#include "TempDir.h"
#include "common/ProductSettings.h"
#include "common/SampleArchive.h"
#include "common/TextFile.h"
#include "submit/SampleZip.h"
#include "submit/SubmitModel.h"
#include "tools/ProgramFolderInit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <thread>

using namespace veskar;
using Lines = std::vector<std::string>;

namespace {

// Builds an instant from calendar fields through sys_days, which counts plain UTC with no zone
// lookup, so the expected archive names do not depend on the machine's time zone.
std::chrono::system_clock::time_point utc(int y, unsigned mo, unsigned d, int h, int mi, int s) {
    return std::chrono::sys_days(std::chrono::year{y} / mo / d) + std::chrono::hours(h) +
           std::chrono::minutes(mi) + std::chrono::seconds(s);
}

// A program folder whose uploader talks to a test FTP server, and a drive C: with samples.
struct SubmitRig {
    test::TempDir dir;
    std::filesystem::path folder = dir / "program";
    test::ScriptedDialogs dialogs;
    platform::SystemClock clock;

    // The folder is initialised first so that product.ini exists to load. The samples section
    // points the uploader at the test server. Drive C is mapped onto dir/c, where the two samples
    // are written, so a hand-off line like C:\samples\one.exe resolves to a real file.
    explicit SubmitRig(int port) {
        if (!tools::initProgramFolder(folder)) throw std::runtime_error("init");
        ProfileFile ini = ProfileFile::load(folder / "product.ini");
        ini.write("samples", "host", "127.0.0.1");
        ini.write("samples", "port", std::to_string(port));
        ini.write("samples", "user", test::FtpServer::User);
        ini.write("drives", "C", (dir / "c").string());
        if (!ini.save(folder / "product.ini")) throw std::runtime_error("ini");
        dir.write("c/samples/one.exe", "MZ first sample");
        dir.write("c/samples/sub/two.dll", "MZ second sample");
    }
    // Each call builds a fresh model over the same folder, dialogs and clock, so messages from
    // every model pile up in dialogs.shown.
    submit::SubmitModel model() {
        return submit::SubmitModel(folder, submit::SubmitServices{dialogs, clock});
    }
    // ASSERT_TRUE inside a helper only returns from handOff, so a failed write is reported but the
    // calling test goes on.
    void handOff(const char* name, const Lines& lines) {
        ASSERT_TRUE(writeAnsiLines(folder / name, lines));
    }
    // The texts of all dialogs shown so far, in order, without their titles.
    Lines texts() {
        Lines t;
        for (const auto& s : dialogs.shown)
            t.push_back(s.text);
        return t;
    }
};

// The files that arrived in the server's dirsf folder, oldest first.
std::vector<std::filesystem::path> arrived(const test::FtpServer& server) {
    std::vector<std::filesystem::path> files;
    // A missing dirsf folder gives an empty list instead of an error from directory_iterator.
    if (!std::filesystem::exists(server.root() / "dirsf")) return files;
    for (const auto& e : std::filesystem::directory_iterator(server.root() / "dirsf"))
        files.push_back(e.path());
    // Ordered by modification time, so in the Ok mode the fingerprint archive, uploaded first,
    // comes out at index 0.
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) {
        return std::filesystem::last_write_time(a) < std::filesystem::last_write_time(b);
    });
    return files;
}

Lines entries(const std::filesystem::path& archive) {
    // zipinfo -1 prints one entry name per line; the names are sorted so comparisons ignore the
    // order they were stored in.
    auto listed = test::runProcess({"zipinfo", "-1", archive.string()});
    Lines names;
    // Splits on '\n' only, so any text after the last newline would be dropped.
    for (std::size_t at = 0, end; (end = listed.out.find('\n', at)) != std::string::npos;
         at = end + 1)
        names.push_back(listed.out.substr(at, end - at));
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST(SampleArchive, NameRuleWithAFixedClock) {
    // The time fields are joined without zero padding. With month 1 and day 12, and with month 11
    // and day 2, both at 10:05:03, the name comes out as 20261121053, so the first two cases
    // expect the same name. A kind is joined with @, but in the last case the kind "ab" leaves no
    // trace in the name, and the extension is used as given.
    struct Case {
        std::chrono::system_clock::time_point when;
        const char* kind;
        const char* ext;
        const char* name;
    } cases[] = {
        {utc(2026, 1, 12, 10, 5, 3), "SuspiciousFile", ".zip", "20261121053@SuspiciousFile.zip"},
        {utc(2026, 11, 2, 10, 5, 3), "SuspiciousFile", ".zip", "20261121053@SuspiciousFile.zip"},
        {utc(2026, 12, 31, 23, 59, 59), "False", ".zip", "20261231235959@False.zip"},
        {utc(2027, 1, 1, 0, 0, 0), "ab", ".7z", "202711000.7z"},
    };
    // Every archive path lies in the Temp folder of the program folder passed in.
    for (const auto& c : cases)
        EXPECT_EQ(sampleArchivePath("/pf", c.when, c.kind, c.ext),
                  std::filesystem::path("/pf/Temp") / c.name);
    // The drive prefix is dropped and backslashes become slashes: C:\samples\sub\two.dll is stored
    // as samples/sub/two.dll.
    EXPECT_EQ(submit::entryNameOf("C:\\samples\\sub\\two.dll"), "samples/sub/two.dll");
}

TEST(Submit, OkModeSendsTheFingerprintsThenTheListedFiles) {
    test::FtpServer server;
    std::filesystem::create_directories(server.root() / "dirsf");
    SubmitRig rig(server.port());
    rig.handOff("SF.txt", {"C:\\samples\\one.exe", "C:\\samples\\sub\\two.dll"});
    // The list's bytes are kept so the test can show that the send leaves SF.txt untouched.
    std::string before = test::readAll(rig.folder / "SF.txt");
    // A fingerprint file in data: the Ok mode must send it in an archive of its own, before the
    // samples, and then delete it.
    test::TempDir::writeAt(rig.folder / "data/lib76.dat", "D41D8CD98F00B204E9800998ECF8427E\r\n");
    auto model = rig.model();
    // The first argument is a program path, as argv[0] would be, and the mode word follows it.
    EXPECT_TRUE(model.handleArguments({"/opt/veskar/VeskarSubmit", "Ok"}));

    auto files = arrived(server);
    // Two uploads, the fingerprint archive and the samples archive, both named with the
    // SuspiciousFile kind.
    ASSERT_EQ(files.size(), 2u);
    for (const auto& f : files)
        EXPECT_NE(f.filename().string().find("@SuspiciousFile.zip"), std::string::npos);
    EXPECT_EQ(entries(files[0]), Lines{"data/lib76.dat"});
    EXPECT_EQ(entries(files[1]), (Lines{"samples/one.exe", "samples/sub/two.dll"}));
    // unzip -p writes the entry to stdout and -P gives the password; the matching bytes show the
    // entry is stored whole under it, while a wrong password must fail.
    auto unpacked = test::runProcess(
        {"unzip", "-p", "-P", "mpz818kke", files[1].string(), "samples/sub/two.dll"});
    EXPECT_EQ(unpacked.status, 0) << unpacked.err;
    EXPECT_EQ(unpacked.out, "MZ second sample");
    EXPECT_NE(test::runProcess({"unzip", "-p", "-P", "wrong", files[1].string()}).status, 0);
    // After a good send, the fingerprints are gone, the hand-off list is unchanged and Temp holds
    // no archive.
    EXPECT_FALSE(std::filesystem::exists(rig.folder / "data/lib76.dat"));
    EXPECT_EQ(test::readAll(rig.folder / "SF.txt"), before);
    EXPECT_TRUE(std::filesystem::is_empty(rig.folder / "Temp"));
    // One message for the whole run, although two archives were sent.
    EXPECT_EQ(rig.texts(), Lines{"已经上报成功，我们会尽快分析处理! 谢谢!"});
    EXPECT_EQ(model.view().listLines, (Lines{"C:\\samples\\one.exe", "C:\\samples\\sub\\two.dll"}));
    // The window's list takes each listed line once.
    model.takeListLines();
    // A second call must not add the lines again: the rows still equal listLines.
    model.takeListLines();
    Lines rows;
    for (const auto& row : model.listRows())
        rows.push_back(row.path);
    EXPECT_EQ(rows, model.view().listLines);
}

TEST(Submit, PModeSendsOneFalseArchiveWhateverTheCase) {
    test::FtpServer server;
    std::filesystem::create_directories(server.root() / "dirsf");
    SubmitRig rig(server.port());
    rig.handOff("False.txt", {"C:\\samples\\one.exe"});
    auto model = rig.model();
    // Two modes in one run: the second archive waits for the next second, so both arrive.
    EXPECT_TRUE(model.handleArguments({"p", "P"}));
    // One message per mode run.
    EXPECT_EQ(rig.texts(), Lines(2, "已经上报成功，我们会尽快分析处理! 谢谢!"));
    auto files = arrived(server);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_NE(files[0].filename(), files[1].filename());
    for (const auto& f : files) {
        // The mode letter in either case sends a False archive holding only the listed sample.
        EXPECT_TRUE(f.filename().string().ends_with("@False.zip")) << f;
        EXPECT_EQ(entries(f), Lines{"samples/one.exe"});
    }
}

TEST(Submit, FailuresShowTheErrorAndKeepTheArchive) {
    // Three ways the upload can fail. In the first, the server is stopped after the rig is set up.
    // In the second, there is no dirsf folder to change into. In the third, the permission string
    // "elr" replaces "elradfmw", and under it the upload is refused.
    struct Case {
        const char* name;
        const char* permissions;
        bool makeFolder;
        bool serverDown;
    } cases[] = {
        {"server down", "elradfmw", true, true},
        {"CWD refused", "elradfmw", false, false},
        {"STOR refused", "elr", true, false},
    };
    for (const auto& c : cases) {
        test::FtpServer server(c.permissions);
        if (c.makeFolder) std::filesystem::create_directories(server.root() / "dirsf");
        SubmitRig rig(server.port());
        // Stopped after SubmitRig has written the port into product.ini, so the uploader aims at a
        // port with no server behind it.
        if (c.serverDown) server.stop();
        rig.handOff("False.txt", {"C:\\samples\\one.exe"});
        auto model = rig.model();
        // Even a failed send returns true; the failure shows only as the error dialog.
        EXPECT_TRUE(model.submitFalsePositive()) << c.name;
        EXPECT_EQ(rig.texts(), Lines{"出错了，请检查是否有防火墙拦截..."}) << c.name;
        std::vector<std::filesystem::path> kept;
        // After any of these failures, the archive stays in Temp, so exactly one @False.zip must
        // be found there.
        for (const auto& e : std::filesystem::directory_iterator(rig.folder / "Temp"))
            kept.push_back(e.path());
        ASSERT_EQ(kept.size(), 1u) << c.name;
        EXPECT_TRUE(kept[0].filename().string().ends_with("@False.zip"));
        // Only the case without dirsf is required to have nothing arrive; where the folder exists,
        // this is not checked.
        EXPECT_TRUE(arrived(server).empty() || c.makeFolder) << c.name;
    }
}

TEST(Submit, BadHandOffs) {
    test::FtpServer server;
    std::filesystem::create_directories(server.root() / "dirsf");
    // closes is the value handleArguments must return for the case.
    struct Case {
        const char* name;
        std::function<void(SubmitRig&)> setup;
        Lines arguments;
        bool closes;
        Lines messageParts;   // each message holds its part
        Lines archiveEntries; // of the one archive that arrived; empty: none arrived
    } cases[] = {
        {"SF.txt missing: the window stays open", [](SubmitRig&) {}, {"ok"}, false, {"SF.txt"}, {}},
        {"an unreadable file is left out and named",
         [](SubmitRig& r) {
             r.handOff("SF.txt", {"C:\\samples\\one.exe", "C:\\samples\\gone.exe"});
         },
         {"ok"},
         true,
         {"C:\\samples\\gone.exe", "已经上报成功，我们会尽快分析处理! 谢谢!"},
         {"samples/one.exe"}},
        {"no Temp folder: the archive can't be written",
         [](SubmitRig& r) {
             std::filesystem::remove_all(r.folder / "Temp");
             r.handOff("False.txt", {"C:\\samples\\one.exe"});
         },
         {"p"},
         true,
         {"出错了，请检查是否有防火墙拦截..."},
         {}},
    };
    for (const auto& c : cases) {
        // One server serves every case, so dirsf is emptied and remade before each case, and only
        // this case's uploads are counted.
        std::filesystem::remove_all(server.root() / "dirsf");
        std::filesystem::create_directories(server.root() / "dirsf");
        SubmitRig rig(server.port());
        // Setup runs after the rig is built, so it can write hand-offs or remove Temp in the new
        // folder.
        c.setup(rig);
        auto model = rig.model();
        EXPECT_EQ(model.handleArguments(c.arguments), c.closes) << c.name;
        // The number of messages must match exactly, and each message need only contain its part;
        // for example, the first message of the unreadable case must name C:\samples\gone.exe.
        ASSERT_EQ(rig.dialogs.shown.size(), c.messageParts.size()) << c.name;
        for (std::size_t i = 0; i < c.messageParts.size(); ++i)
            EXPECT_NE(rig.dialogs.shown[i].text.find(c.messageParts[i]), std::string::npos)
                << c.name << ": " << rig.dialogs.shown[i].text;
        // After every one of these hand-offs, groupVisible is false in the model's view.
        EXPECT_FALSE(model.view().groupVisible) << c.name;
        auto files = arrived(server);
        // The unreadable case still sends one archive, holding only the readable sample.
        ASSERT_EQ(files.size(), c.archiveEntries.empty() ? 0u : 1u) << c.name;
        if (!files.empty()) {
            EXPECT_EQ(entries(files[0]), c.archiveEntries) << c.name;
        }
    }
}

TEST(SampleArchive, EntryNamesNeverClimbOutOfTheirFolder) {
    struct Case {
        const char* path;
        const char* entry;
    } cases[] = {
        {"C:\\..\\..\\windows\\x.exe", "windows/x.exe"},
        {"C:\\a\\.\\b\\..\\c.exe", "a/c.exe"},
        {"C:/a//b.exe", "a/b.exe"},
    };
    // Dot-dot segments are resolved inside the path and never rise above its root.
    // C:\..\..\windows\x.exe gives windows/x.exe, and C:\a\.\b\..\c.exe gives a/c.exe. Forward
    // slashes and doubled separators are accepted too.
    for (const auto& c : cases)
        EXPECT_EQ(submit::entryNameOf(c.path), c.entry) << c.path;
}

TEST(Submit, NothingReadableIsAFailureAndSendsNothing) {
    test::FtpServer server;
    std::filesystem::create_directories(server.root() / "dirsf");
    SubmitRig rig(server.port());
    rig.handOff("False.txt", {"C:\\samples\\gone.exe", "C:\\samples\\also-gone.exe"});
    auto model = rig.model();
    // The result is true although nothing was sent.
    EXPECT_TRUE(model.submitFalsePositive());
    EXPECT_TRUE(arrived(server).empty());
    // Two messages: the list of unreadable files, then the same error text a failed upload shows.
    ASSERT_EQ(rig.dialogs.shown.size(), 2u);
    EXPECT_TRUE(rig.dialogs.shown[0].text.starts_with("以下文件无法读取，没有上报："));
    EXPECT_EQ(rig.dialogs.shown[1].text, "出错了，请检查是否有防火墙拦截...");
}

namespace {

// A sample of random bytes, which do not compress: its archive is far larger than the socket
// buffers, so a server that stops reading stalls the transfer.
void handOffABigSample(SubmitRig& rig) {
    // 24 << 20 is 25,165,824 bytes.
    std::string big(24 << 20, '\0');
    std::uint32_t x = 1;
    // Each byte is the top 8 bits of a 32-bit linear congruential step seeded with 1 and wrapping
    // mod 2^32, so the data is the same on every run and does not compress.
    for (char& c : big)
        c = static_cast<char>((x = x * 1664525u + 1013904223u) >> 24);
    rig.dir.write("c/samples/big.exe", big);
    rig.handOff("False.txt", {"C:\\samples\\big.exe"});
}

} // namespace

TEST(Submit, AStalledServerEndsTheTransferAsAFailure) {
    test::FtpServer server("elradfmw", test::FtpServer::Mode::Stalling);
    std::filesystem::create_directories(server.root() / "dirsf");
    SubmitRig rig(server.port());
    handOffABigSample(rig);
    auto model = rig.model();
    // The stall limit is set to 2 seconds before the send. A 24 MiB archive fills the socket
    // buffers long before its end, so the transfer has to end on that limit and report the usual
    // error.
    model.setStallSeconds(2);
    EXPECT_TRUE(model.submitFalsePositive());
    EXPECT_EQ(rig.texts(), Lines{"出错了，请检查是否有防火墙拦截..."});
}

TEST(Submit, ACancelledJobEndsItsTransferWithoutAMessage) {
    test::FtpServer server("elradfmw", test::FtpServer::Mode::Stalling);
    std::filesystem::create_directories(server.root() / "dirsf");
    SubmitRig rig(server.port());
    handOffABigSample(rig);
    auto model = rig.model();
    // handleArguments runs on the Job's thread with its JobControl, so cancel() from this thread
    // can reach the transfer.
    Job<bool> job([&](JobControl& control) { return model.handleArguments({"p"}, &control); });
    // Wait until the transfer is under way (the progress shows bytes of the archive).
    for (int i = 0; i < 600 && model.view().progressMax <= 100; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The wait allowed up to 600 × 50 ms, 30 s, for progressMax to pass 100; this assert stops the
    // test if it never did.
    ASSERT_GT(model.view().progressMax, 100);
    // Cancels while the upload is blocked on the stalling server, and the job must then end within
    // 10 s.
    job.cancel();
    EXPECT_TRUE(job.waitFor(std::chrono::seconds(10))) << "the transfer did not end";
    // take() collects the ended job's result; its value is not checked.
    job.take();
    // A cancelled job shows no dialog at all, not even the error text.
    EXPECT_TRUE(rig.dialogs.shown.empty());
}
