/*
 * Tests sample submission end to end against a local test FTP server. The rig sets up a program
 * folder, points the samples section of product.ini at the server, and starts a console model with
 * scripted dialogs, a recording launcher and a fixed clock. The tests cover the archive naming
 * rule, two uploads in one second, progress that ends only on the server's confirmation, and the
 * submission tab's success path and failure messages. They also show that detection findings go
 * the same way. A success is checked by the files in the server's dirtro folder. A failure must
 * keep the list and leave Temp empty.
 */
#include "FtpServer.h"
#include "Process.h"
#include "RecordingLauncher.h"
#include "ScriptedDialogs.h"
#include "TempDir.h"
#include "common/FtpUpload.h"
#include "common/ProfileFile.h"
#include "common/SampleArchive.h"
#include "console/ConsoleModel.h"
#include "tools/ProgramFolderInit.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

using namespace veskar;
using namespace veskar::console;
namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

namespace {

// A console whose sample server is a test FTP server on 127.0.0.1.
struct SubmissionRig {
    test::TempDir dir;
    fs::path folder = dir / "program";
    test::FtpServer server;
    test::ScriptedDialogs dialogs;
    test::RecordingLauncher launcher;
    test::FixedClock clock{std::chrono::year{2026} / 12 / 13};
    std::unique_ptr<ConsoleModel> model;

    // The permissions and password go to the server and product.ini, so a case can make the server
    // refuse writes or logins.
    explicit SubmissionRig(const std::string& permissions = "elradfmw",
                           const std::string& password = test::FtpServer::Password)
        : server(permissions) {
        // A constructor can't use gtest's ASSERT macros, which need a void function, so setup
        // failures throw instead.
        if (!tools::initProgramFolder(folder)) throw std::runtime_error("init");
        // dirtro is created under the server root because uploads land there and arrived() lists
        // it.
        fs::create_directories(server.root() / "dirtro");
        ProfileFile ini = ProfileFile::load(folder / "product.ini");
        ini.write("samples", "host", "127.0.0.1");
        ini.write("samples", "port", std::to_string(server.port()));
        ini.write("samples", "user", test::FtpServer::User);
        ini.write("samples", "password", password);
        if (!ini.save(folder / "product.ini")) throw std::runtime_error("ini");
        // The model is built and started only after product.ini has been pointed at the server.
        model = std::make_unique<ConsoleModel>(
            folder, ConsoleServices{dialogs, launcher, clock, true, folder / "Veskar ZazeDaduroz"});
        model->startUp({});
    }
    // Directory order is unspecified, so callers use only the count or a single file.
    std::vector<fs::path> arrived() const {
        std::vector<fs::path> files;
        for (const auto& e : fs::directory_iterator(server.root() / "dirtro"))
            files.push_back(e.path());
        return files;
    }
    // fs::is_empty throws if Temp doesn't exist, so this relies on the initialised program folder
    // having one.
    bool tempEmpty() const { return fs::is_empty(folder / "Temp"); }
};

} // namespace

TEST(SampleSubmission, ArchiveNameFollowsTheEmailRule) {
    auto at = std::chrono::sys_days(std::chrono::year{2026} / 1 / 2) + std::chrono::hours(8);
    struct {
        const char* email;
        const char* name;
    } cases[] = {{"@", "202612800.7z"},
                 {"ab", "202612800.7z"},
                 {"a@b", "202612800@a@b.7z"},
                 {"me@example.org", "202612800@me@example.org.7z"},
                 {"../../x/y", "202612800@.._.._x_y.7z"}};
    // "@" and "ab" give the bare time stamp, while "a@b" and a full address are added after an
    // '@'. The slashes in "../../x/y" become underscores, so the name stays a single file inside
    // Temp.
    for (const auto& c : cases)
        EXPECT_EQ(samplePackPath("/p", at, c.email), fs::path("/p/Temp") / c.name) << c.email;
    // The random part comes last, before the extension.
    EXPECT_EQ(samplePackPath("/p", at, "me@example.org", "k3f9ab"),
              fs::path("/p/Temp/202612800@me@example.org_k3f9ab.7z"));
    std::string suffix = randomNameSuffix();
    EXPECT_EQ(suffix.size(), 6u);
    // Two calls almost surely differ. A clash is possible, but rare enough that it isn't worth
    // guarding against here.
    EXPECT_NE(suffix, randomNameSuffix());
}

// Two submissions in the same second with the same reply address are two files on the
// server, not one replacing the other.
TEST(SampleSubmission, SubmissionsOfOneSecondKeepTheirOwnArchives) {
    SubmissionRig rig;
    auto sample = rig.dir.write("s.exe", "MZ sample");
    // The server settings are read back from the product.ini that the rig wrote.
    SampleServer server = sampleServerOf(rig.folder);
    JobControl job;
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(submitSamples(rig.folder, server, {sample}, "me@example.org", job).kind,
                  SendOutcome::Sent);
    // Both uploads share the second and the address. The random suffix keeps the names apart, so
    // two files arrive.
    EXPECT_EQ(rig.arrived().size(), 2u);
}

// The bar reaches its end only when the server confirmed the file: a server that takes the
// bytes into its socket but never stores them leaves it short.
TEST(SampleSubmission, ProgressEndsWithTheServersConfirmation) {
    test::TempDir dir;
    // 4 << 20 is 4194304 bytes, large enough to give several progress reports before the end.
    auto archive = dir.write("archive.7z", std::string(4 << 20, 'x'));
    for (auto mode : {test::FtpServer::Mode::Normal, test::FtpServer::Mode::Stalling}) {
        // The stalling mode takes the bytes but never confirms the stored file.
        test::FtpServer server("elradfmw", mode);
        fs::create_directories(server.root() / "dirtro");
        FtpSettings ftp{"127.0.0.1", server.port(), test::FtpServer::User,
                        test::FtpServer::Password, 2};
        std::vector<std::uint64_t> reported;
        std::uint64_t total = 0;
        auto result =
            UploadArchive(archive, ftp, "dirtro", [&](std::uint64_t done, std::uint64_t t) {
                reported.push_back(done);
                total = t;
                return true;
            });
        ASSERT_FALSE(reported.empty());
        EXPECT_EQ(total, 4u << 20);
        // In normal mode the last report equals the total. It is popped, so the loop below checks
        // only the earlier reports.
        if (mode == test::FtpServer::Mode::Normal) {
            ASSERT_TRUE(result.ok()) << result.message;
            EXPECT_EQ(reported.back(), total);
            reported.pop_back();
        } else {
            // In stalling mode the upload fails at STOR, and no report may reach the total.
            EXPECT_EQ(result.failure, UploadFailure::Store) << result.message;
        }
        for (auto done : reported)
            EXPECT_LT(done, total) << "reported whole before the server confirmed it";
    }
}

TEST(SampleSubmission, TickedFilesArriveInDirtroAndTheListEmpties) {
    SubmissionRig rig;
    auto one = rig.dir.write("samples/one.exe", "MZ first sample");
    // This has the same file name as one.exe but lies in another folder. Both copies go into the
    // archive, as the name listing shows.
    auto two = rig.dir.write("other/one.exe", "MZ same name, other folder");
    auto skip = rig.dir.write("samples/skip.exe", "MZ not ticked");
    auto chinese = rig.dir.write("samples/样本.dll", "MZ chinese");
    auto& tab = rig.model->submission();
    tab.addFiles({one.string(), skip.string()});
    // Files on no drive show their own path and say so.
    EXPECT_EQ(tab.rows()[0].path, one.string() + "（不在任何驱动器上）");
    // Row 1 is skip.exe. It is unticked here, ticked again by the next browse, and unticked once
    // more below.
    tab.rows().setChecked(1, false);
    tab.addFiles({two.string(), chinese.string()}); // browsing again ticks every entry
    for (const auto& row : tab.rows())
        EXPECT_TRUE(row.checked);
    tab.rows().setChecked(1, false);
    // On success the view moves to the scan tab; this sets a starting tab to move away from.
    rig.model->selectTab(SubmitTab);
    tab.submitTicked("me@example.org");
    // While the upload runs, the group is shown and Open is disabled.
    EXPECT_TRUE(tab.groupVisible());
    EXPECT_FALSE(tab.openEnabled());
    tab.waitForJob();
    EXPECT_FALSE(tab.groupVisible());
    // Success shows exactly one dialog.
    ASSERT_EQ(rig.dialogs.shown.size(), 1u);
    EXPECT_EQ(rig.dialogs.shown[0].text, "已经上报成功，我们会尽快分析处理! 谢谢!");
    EXPECT_EQ(rig.model->view().tab, ScanTab);
    EXPECT_TRUE(tab.rows().empty());
    EXPECT_TRUE(rig.tempEmpty());
    auto files = rig.arrived();
    ASSERT_EQ(files.size(), 1u);
    // The name is time stamp, '@' and address, then an underscore and a six-character suffix.
    EXPECT_TRUE(std::regex_match(files[0].filename().string(),
                                 std::regex("[0-9]+@me@example\\.org_[a-z0-9]{6}\\.7z")))
        << files[0];
    // In the technical listing, each "Path = " line names an entry. The line ending in .7z is the
    // archive itself and is skipped.
    auto list = test::runProcess({"7z", "l", "-slt", "-p", files[0].string()});
    std::string names;
    std::istringstream in(list.out);
    for (std::string line; std::getline(in, line);)
        if (line.starts_with("Path = ") && !line.ends_with(".7z")) names += line.substr(7) + ";";
    EXPECT_EQ(names, "one.exe;one.exe;样本.dll;");
    // Extracting the non-ASCII entry by name proves that its name and its bytes survived packing.
    auto x = test::runProcess({"7z", "x", "-y", "-pmpz818kke", "-o" + (rig.dir / "x").string(),
                               files[0].string(), "样本.dll"});
    EXPECT_EQ(x.status, 0) << x.out;
    EXPECT_EQ(test::readAll(rig.dir / "x/样本.dll"), "MZ chinese");
}

// Each failure is told by its cause; a server that can't be reached keeps the firewall text.
TEST(SampleSubmission, FailuresWarnKeepTheListAndLeaveNothingInTemp) {
    struct Case {
        const char* name;
        const char* permissions;
        const char* password;
        bool stopServer;
        bool removeFolder;
        std::string email;
        const char* text;
    } cases[] = {
        {"server down", "elradfmw", test::FtpServer::Password, true, false, "@",
         "出错啦，无法连接到服务器，请检查是否有防火墙拦截了...."},
        {"login refused", "elradfmw", "wrong password", false, false, "@",
         "出错啦，样本服务器拒绝了登录，没有上报。"},
        {"STOR refused", "elr", test::FtpServer::Password, false, false, "@",
         "出错啦，样本服务器拒绝接收或中断了上传的文件，没有上报。"},
        {"folder missing", "elradfmw", test::FtpServer::Password, false, true, "@",
         "出错啦，样本服务器上没有存放样本的文件夹，没有上报。"},
        {"name too long", "elradfmw", test::FtpServer::Password, false, false,
         std::string(250, 'a') + "@example.org",
         "出错啦，E-mail 地址太长，上报的文件名超出了限制，请缩短后再上报。"},
    };
    // Each case gets a fresh rig, so no server or folder state carries over between cases.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SubmissionRig rig(c.permissions, c.password);
        if (c.stopServer) rig.server.stop();
        // Each case sets up one cause: a stopped server, a missing dirtro, wrong credentials,
        // narrower permissions, or an address of over 250 characters that makes the file name too
        // long.
        if (c.removeFolder) fs::remove(rig.server.root() / "dirtro");
        auto sample = rig.dir.write("s.exe", "MZ sample");
        auto& tab = rig.model->submission();
        tab.addFiles({sample.string()});
        tab.submitTicked(c.email);
        tab.waitForJob();
        ASSERT_EQ(rig.dialogs.shown.size(), 1u);
        EXPECT_EQ(rig.dialogs.shown[0].text, c.text);
        // After any failure the row stays, Temp is emptied and Open is enabled again.
        EXPECT_EQ(tab.rows().size(), 1u);
        EXPECT_TRUE(rig.tempEmpty());
        EXPECT_TRUE(tab.openEnabled());
    }
}

TEST(SampleSubmission, NothingTickedOrUnreadable) {
    SubmissionRig rig;
    auto& tab = rig.model->submission();
    // With an empty list, no job starts and only the reminder is shown.
    tab.submitTicked("@");
    EXPECT_EQ(rig.dialogs.shown.back().text, "请至少选择一个文件上报，谢谢");
    EXPECT_FALSE(tab.submitting());
    auto good = rig.dir.write("good.exe", "MZ");
    // vanished.exe is never written, so it is listed but can't be read.
    tab.addFiles({good.string(), (rig.dir / "vanished.exe").string()});
    tab.submitTicked("@");
    tab.waitForJob();
    // One unreadable file stops the whole submission. The dialog names that file with the no-drive
    // suffix, nothing reaches the server, and both rows stay.
    EXPECT_EQ(rig.dialogs.shown.back().text, "以下文件无法读取，没有上报：\n" +
                                                 (rig.dir / "vanished.exe").string() +
                                                 "（不在任何驱动器上）");
    EXPECT_TRUE(rig.arrived().empty());
    EXPECT_TRUE(rig.tempEmpty());
    EXPECT_EQ(tab.rows().size(), 2u);
    // "删除所选": enabled by a click in a list, disabled again by its own use.
    EXPECT_FALSE(tab.deleteEnabled());
    // A click in the list enables delete, and deleting row 1 disables it again.
    tab.listClicked();
    EXPECT_TRUE(tab.deleteEnabled());
    tab.deleteSelected(1);
    EXPECT_FALSE(tab.deleteEnabled());
    EXPECT_EQ(tab.rows().size(), 1u);
}

TEST(SampleSubmission, DetectionFindingsGoTheSameWay) {
    SubmissionRig rig;
    ASSERT_TRUE(
        writeProfileString(rig.folder / "product.ini", "drives", "C", (rig.dir / "c").string()));
    // A new model is built and started after product.ini has changed.
    rig.model =
        std::make_unique<ConsoleModel>(rig.folder, ConsoleServices{rig.dialogs,
                                                                   rig.launcher,
                                                                   rig.clock,
                                                                   true,
                                                                   rig.folder / "x",
                                                                   {},
                                                                   rig.dir / "no-processes"});
    rig.model->startUp({});
    // The native folder behind folder code T is where the detection run is expected to find a
    // file.
    auto temp = rig.model->drives().toNative(ResolveFolderCode(rig.model->folders(), "T"));
    ASSERT_TRUE(temp);
    // A picked file on a drive is listed in its Windows form.
    test::TempDir::writeAt(rig.dir / "c/picked.exe", "MZ");
    rig.model->submission().addFiles({(rig.dir / "c/picked.exe").string()});
    // A file under the mapped drive shows its Windows path, with no no-drive suffix.
    EXPECT_EQ(rig.model->submission().rows()[0].path, "C:\\picked.exe");
    test::TempDir::writeAt(*temp / "found.exe", "MZ found in Temp");
    auto& detection = rig.model->detection();
    detection.toggleRun();
    detection.waitForJobs();
    ASSERT_EQ(detection.rows().size(), 1u);
    // Findings are uploaded like picked files. The address "abc" appears after '@' in the archive
    // name.
    detection.submitTicked("abc");
    detection.waitForJobs();
    EXPECT_EQ(rig.dialogs.shown.back().text, "已经上报成功，我们会尽快分析处理! 谢谢!");
    auto files = rig.arrived();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(
        std::regex_match(files[0].filename().string(), std::regex("[0-9]+@abc_[a-z0-9]{6}\\.7z")))
        << files[0];
    // As on the submission tab, a success empties the list.
    EXPECT_TRUE(detection.rows().empty());
}
