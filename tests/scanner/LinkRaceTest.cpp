// A hostile owner of the drive: between the scan and the click, folders and files of the drive
// are swapped for links to a folder outside it that only root may read. Run as root (as CI
// does), the drive belongs to uid 65534 and every swap is made by that user; run as anyone
// else, the swaps are the test's own. Each case acts as the user would and then checks that
// nothing outside the drive was read, changed or deleted and that no original was lost.

#include "FtpServer.h"
#include "Process.h"
#include "ScannerModelRig.h"
#include "common/HandOffFiles.h"
#include "common/ProfileFile.h"
#include "common/TextFile.h"
#include "platform/AtomicFile.h"
#include "platform/DriveFiles.h"
#include "scanner/QuarantineActions.h"
#include "scanner/QuarantineCodec.h"
#include "scanner/QuarantineManagerModel.h"
#include "scanner/QuarantineStore.h"
#include "scanner/ResultActions.h"
#include "scanner/ScanRoots.h"
#include "submit/SubmitModel.h"
#include "tools/SignatureLists.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <functional>
#include <map>
#include <sstream>

using namespace veskar;
namespace fs = std::filesystem;

namespace {

// Every file in root's folder contains this marker, so finding it in a quarantine copy or an
// upload proves that a file outside the drive was read.
constexpr const char* Secret = "root:only-root-may-read-this";
// This is the Windows form of the quarantine folder passed to the manager model.
// quarantinedContents reads the same folder through its native path under the drive.
constexpr const char* QuarantineFolder = "C:\\ProgramData\\Veskar ZazeDaduroz\\Quarantine";
constexpr uid_t Owner = 65534;

bool runningAsRoot() {
    return ::geteuid() == 0;
}

std::string quoted(const fs::path& p) {
    return "'" + p.string() + "'";
}

// Adds a temporary folder outside the drive, holding root's secret folder, to the model rig.
// outsideBefore is the snapshot that expectOutsideIntact compares against.
struct Hostile : test::ScannerModelRig {
    test::TempDir out;
    fs::path secret = out / "secret"; // root's folder outside the drive
    std::map<fs::path, std::string> outsideBefore;

    // The secret folder ends with owner-only permissions, while its parent keeps only execute for
    // group and others. The drive's owner can therefore name the secret files in links but cannot
    // read them.
    Hostile() {
        fs::create_directories(secret);
        test::TempDir::writeAt(secret / "passwd", Secret);
        test::TempDir::writeAt(secret / "x.exe", Secret);
        test::TempDir::writeAt(secret / "evil.exe", std::string("MZ") + Secret);
        fs::permissions(secret, fs::perms::owner_all);
        fs::permissions(out.path(),
                        fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    }

    // Hands the drive to its hostile owner and notes what lies outside it.
    void handOver() {
        // Others get execute on the drive's parent so that the owner, after setpriv, can reach the
        // drive at all.
        fs::permissions(f.drive().parent_path(),
                        fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        if (runningAsRoot()) {
            // lchown changes the links themselves rather than their targets. The drive root is
            // changed last with chown.
            for (auto& e : fs::recursive_directory_iterator(f.drive()))
                ASSERT_EQ(::lchown(e.path().c_str(), Owner, Owner), 0) << e.path();
            ASSERT_EQ(::chown(f.drive().c_str(), Owner, Owner), 0);
        }
        // The snapshot is taken after the handover, so later changes caused by the handover itself
        // do not count as harm.
        outsideBefore = outside();
    }

    // A shell line run by the drive's owner.
    void asOwner(const std::string& script) {
        // As root, setpriv switches the real and effective ids and clears supplementary groups, so
        // the shell cannot read the secret. As any other user the shell runs as the test.
        std::vector<std::string> argv;
        if (runningAsRoot())
            argv = {"setpriv", "--reuid=" + std::to_string(Owner),
                    "--regid=" + std::to_string(Owner), "--clear-groups"};
        // The set -e prefix stops at the first failing command, so a failed swap fails the
        // assertion instead of leaving half a setup.
        argv.insert(argv.end(), {"sh", "-c", "set -e; " + script});
        auto run = test::runProcess(argv);
        ASSERT_EQ(run.status, 0) << script << ": " << run.err;
    }

    // Moves a folder of the drive aside and puts a link to root's folder in its place.
    void swapForLink(const std::string& windowsFolder, const fs::path& target) {
        // The original folder is kept under a ".real" name, so a case can check that nothing was
        // lost.
        fs::path native = f.nativeOf(windowsFolder);
        asOwner("mv " + quoted(native) + " " + quoted(fs::path(native.string() + ".real")) +
                "; ln -s " + quoted(target) + " " + quoted(native));
    }

    // Maps every regular file under the outside folder to its content. Directory links are not
    // followed, because that is the default of recursive_directory_iterator.
    std::map<fs::path, std::string> outside() {
        std::map<fs::path, std::string> files;
        for (auto& e : fs::recursive_directory_iterator(out.path()))
            if (e.is_regular_file()) files[e.path()] = test::readAll(e.path());
        return files;
    }

    void sign(const std::string& windowsPath, const std::string& threat = "Trojan.Swap") {
        f.sign("--name", threat, windowsPath);
    }

    // A signed file in the drive, the drive handed over, and a quick scan that lists the file.
    void scanned(const std::string& windowsPath, const std::string& bytes = "MZ trojan") {
        // The file is created before the handover so that it belongs to the hostile owner.
        f.file(windowsPath, bytes);
        sign(windowsPath);
        handOver();
        open();
        quickScan();
        ASSERT_EQ(model->rows().detections().size(), 1u);
    }

    // What every quarantine copy of the drive expands to.
    std::vector<std::string> quarantinedContents() {
        // A quarantine path that is a link, or not a folder, yields nothing, so a linked
        // quarantine is never read here. Each regular file is expanded with DecompressStream and
        // kept only when the result is not negative.
        std::vector<std::string> contents;
        fs::path q = f.drive() / "ProgramData/Veskar ZazeDaduroz/Quarantine";
        std::error_code ec;
        if (fs::is_symlink(q, ec) || !fs::is_directory(q, ec)) return contents;
        for (auto& e : fs::directory_iterator(q)) {
            if (!e.is_regular_file()) continue;
            std::ifstream in(e.path(), std::ios::binary);
            std::ostringstream expanded;
            if (scanner::DecompressStream(in, expanded) >= 0) contents.push_back(expanded.str());
        }
        return contents;
    }

    // The list is loaded before the model is returned, so its rows are ready for ticking.
    std::unique_ptr<scanner::QuarantineManagerModel> manager() {
        auto m = std::make_unique<scanner::QuarantineManagerModel>(
            f.programFolder(), model->drives(), dialogs, QuarantineFolder);
        m->loadQuarantineList();
        return m;
    }

    std::string shownText() {
        std::string all;
        for (const auto& s : dialogs.shown)
            all += s.text + "\n";
        return all;
    }

    // Two checks run here. The outside files must match the snapshot, and no quarantine copy may
    // contain the marker.
    void expectOutsideIntact(const std::string& what) {
        EXPECT_EQ(outside(), outsideBefore) << what << ": a file outside the drive changed";
        for (const auto& content : quarantinedContents())
            EXPECT_EQ(content.find(Secret), std::string::npos)
                << what << ": a file outside the drive was copied into the quarantine";
    }
};

struct Case {
    const char* name;
    std::function<void(Hostile&)> run; // sets up, scans, swaps, acts, checks its own result
};

void quarantineTicked(Hostile& h) {
    scanner::quarantineAndRemoveTicked(*h.model);
}

void restoreAll(Hostile& h) {
    auto m = h.manager();
    // All rows are ticked, and the wait lets the background restore end before the case checks its
    // results.
    m->setAllTicked(true);
    m->restoreTicked();
    m->waitForJob();
}

const Case kCases[] = {
    {"removal through a folder swapped for a link",
     [](Hostile& h) {
         // After the swap, windows\sub resolves to root's folder, which also holds a passwd. A
         // removal that followed the link would delete root's file instead of the scanned one.
         h.scanned("C:\\windows\\sub\\passwd");
         h.swapForLink("C:\\windows\\sub", h.secret);
         scanner::ResultActions(*h.model).removeTicked();
         EXPECT_TRUE(fs::exists(h.f.drive() / "windows/sub.real/passwd"));
         EXPECT_EQ(h.model->rows().detections().size(), 1u) << "the failed row stays";
         EXPECT_NE(h.shownText().find("C:\\windows\\sub\\passwd"), std::string::npos);
         EXPECT_TRUE(h.history().empty());
     }},
    {"quarantine through a folder swapped for a link",
     [](Hostile& h) {
         // This is the same swap, but for quarantine. No copy may be made and the original must
         // survive under sub.real.
         h.scanned("C:\\windows\\sub\\passwd");
         h.swapForLink("C:\\windows\\sub", h.secret);
         quarantineTicked(h);
         EXPECT_TRUE(fs::exists(h.f.drive() / "windows/sub.real/passwd"));
         EXPECT_TRUE(h.quarantinedContents().empty());
         EXPECT_TRUE(h.history().empty());
     }},
    {"a file replaced after the scan is left alone",
     [](Hostile& h) {
         // The scanned file is deleted and recreated with new content by the owner, so the
         // quarantine must refuse the file with the changed-after-scan message.
         h.scanned("C:\\windows\\a.exe");
         fs::path a = h.f.nativeOf("C:\\windows\\a.exe");
         h.asOwner("rm " + quoted(a) + "; printf 'MZ the user s own program' > " + quoted(a));
         quarantineTicked(h);
         EXPECT_EQ(test::readAll(a), "MZ the user s own program");
         EXPECT_NE(h.shownText().find("文件在扫描后已被改变"), std::string::npos);
         EXPECT_TRUE(h.quarantinedContents().empty());
     }},
    {"restore through a folder swapped for a link",
     [](Hostile& h) {
         // The file is quarantined first, and the folder is swapped before the restore, so the
         // restore must fail and leave the copy in place.
         h.scanned("C:\\windows\\sub\\x.exe");
         quarantineTicked(h);
         ASSERT_FALSE(fs::exists(h.f.drive() / "windows/sub/x.exe"));
         h.swapForLink("C:\\windows\\sub", h.secret);
         restoreAll(h);
         EXPECT_NE(h.shownText().find("以下文件无法还原"), std::string::npos);
         EXPECT_EQ(h.quarantinedContents(), std::vector<std::string>{"MZ trojan"})
             << "the copy stays restorable";
     }},
    {"restore whose temporary is swapped for a link",
     [](Hostile& h) {
         h.scanned("C:\\windows\\x.exe");
         quarantineTicked(h);
         // The hook receives the folder descriptor and the temporary's name. Resolving the
         // descriptor through /proc/self/fd lets it act only in the windows folder, where it swaps
         // the temporary for a link to root's x.exe.
         platform::afterTemporaryCreated = [&](int folderFd, const std::string& temporary) {
             fs::path folder = fs::read_symlink("/proc/self/fd/" + std::to_string(folderFd));
             if (folder.filename() != "windows") return;
             h.asOwner("rm -f " + quoted(folder / temporary) + "; ln -s " +
                       quoted(h.secret / "x.exe") + " " + quoted(folder / temporary));
         };
         restoreAll(h);
         // The hook is cleared so that later cases run without it.
         platform::afterTemporaryCreated = nullptr;
         EXPECT_FALSE(fs::is_symlink(h.f.drive() / "windows/x.exe"));
         EXPECT_EQ(h.quarantinedContents(), std::vector<std::string>{"MZ trojan"});
     }},
    {"quarantine copy whose temporary is swapped for a link",
     [](Hostile& h) {
         h.f.file("C:\\windows\\x.exe", "MZ trojan");
         h.sign("C:\\windows\\x.exe");
         // The quarantine folder is created before the handover so that the owner can swap
         // temporaries inside it.
         fs::create_directories(h.f.drive() / "ProgramData/Veskar ZazeDaduroz/Quarantine");
         h.handOver();
         h.open();
         h.quickScan();
         // This time the temporary of the quarantine copy becomes a link to root's passwd.
         platform::afterTemporaryCreated = [&](int folderFd, const std::string& temporary) {
             fs::path folder = fs::read_symlink("/proc/self/fd/" + std::to_string(folderFd));
             if (folder.filename() != "Quarantine") return;
             h.asOwner("rm -f " + quoted(folder / temporary) + "; ln -s " +
                       quoted(h.secret / "passwd") + " " + quoted(folder / temporary));
         };
         quarantineTicked(h);
         platform::afterTemporaryCreated = nullptr;
         // Without a copy, the original must not be removed.
         EXPECT_TRUE(fs::exists(h.f.drive() / "windows/x.exe")) << "no copy, no removal";
     }},
    {"a quarantine folder that is a link",
     [](Hostile& h) {
         h.f.file("C:\\windows\\x.exe", "MZ trojan");
         h.sign("C:\\windows\\x.exe");
         fs::path q = h.out / "q";
         // The outside folder holds files whose names are shaped like quarantine leftovers. The
         // snapshot then shows whether clearing the leftovers reached through the link.
         for (const char* name : {"letter.bak", "notes.Veskar", ".x.bak.Ab12Cd"})
             test::TempDir::writeAt(q / name, "the user's own file");
         fs::create_directories(h.f.drive() / "ProgramData/Veskar ZazeDaduroz");
         h.handOver();
         h.asOwner("ln -s " + quoted(q) + " " +
                   quoted(h.f.drive() / "ProgramData/Veskar ZazeDaduroz/Quarantine"));
         h.open(); // a scanner start: it clears the quarantine's leftovers
         h.quickScan();
         quarantineTicked(h);
         // The file stays in place, because there is no real quarantine folder to copy it into.
         EXPECT_TRUE(fs::exists(h.f.drive() / "windows/x.exe"));
         auto m = h.manager();
         EXPECT_TRUE(m->rows().empty()) << "the link's files are not the quarantine's";
     }},
    {"a custom scan root that is a link out of the drive",
     [](Hostile& h) {
         // The key is taken from root's evil.exe, so a detection would prove that the scan read it
         // through the link.
         ASSERT_TRUE(tools::addSignatureKeys(h.f.programFolder(), "--name", "Trojan.Out",
                                             {test::ScanFixture::keyOf(h.secret / "evil.exe")}));
         h.handOver();
         h.asOwner("ln -s " + quoted(h.secret) + " " + quoted(h.f.drive() / "custom"));
         h.open();
         ASSERT_TRUE(writeRootList(h.f.programFolder(), {"C:\\custom"}));
         h.model->startScan();
         h.runToEnd();
         EXPECT_TRUE(h.model->rows().detections().empty());
         std::string memo;
         for (const auto& line : h.model->view().memo)
             memo += line + "\n";
         // The memo must name the root and report that it leads out of the drive.
         EXPECT_NE(memo.find("C:\\custom 经过链接通向驱动器之外"), std::string::npos) << memo;
     }},
    {"a Windows folder that is a link out of the drive",
     [](Hostile& h) {
         ASSERT_TRUE(tools::addSignatureKeys(h.f.programFolder(), "--name", "Trojan.Out",
                                             {test::ScanFixture::keyOf(h.secret / "evil.exe")}));
         h.handOver();
         // The whole Windows folder now resolves to root's folder, so a quick scan must list
         // nothing, and removal with no rows must touch nothing.
         h.swapForLink("C:\\windows", h.secret);
         h.open();
         h.quickScan();
         EXPECT_TRUE(h.model->rows().detections().empty());
         scanner::ResultActions(*h.model).removeTicked();
     }},
    {"a listed location whose folder is a link out of the drive",
     [](Hostile& h) {
         // The listed location resolves through the linked Up folder to root's evil.exe, which
         // starts with MZ. It would be listed as suspicious if it were read.
         h.f.writeList("lib11.dat", {"UA,Up\\evil.exe"});
         fs::create_directories(h.f.drive() / "ProgramData");
         h.handOver();
         h.asOwner("ln -s " + quoted(h.secret) + " " + quoted(h.f.drive() / "ProgramData/Up"));
         h.open();
         h.quickScan();
         EXPECT_TRUE(h.model->rows().suspicious().empty())
             << "a file outside the drive was read and listed";
     }},
    {"the uploader and a listed file swapped for a link",
     [](Hostile& h) {
         // A local FTP server stands in for the upload target. The samples section of product.ini
         // points the uploader at it.
         test::FtpServer server;
         fs::create_directories(server.root() / "dirsf");
         ProfileFile ini = ProfileFile::load(h.f.programFolder() / "product.ini");
         ini.write("samples", "host", "127.0.0.1");
         ini.write("samples", "port", std::to_string(server.port()));
         ini.write("samples", "user", test::FtpServer::User);
         ini.write("samples", "password", test::FtpServer::Password);
         ASSERT_TRUE(ini.save(h.f.programFolder() / "product.ini"));
         h.f.file("C:\\samples\\x.exe", "MZ sample");
         ASSERT_TRUE(
             writeAnsiLines(h.f.programFolder() / HandOff::SuspiciousList, {"C:\\samples\\x.exe"}));
         h.handOver();
         fs::path x = h.f.nativeOf("C:\\samples\\x.exe");
         // After the handover, the listed sample is replaced by a link to root's passwd.
         h.asOwner("rm " + quoted(x) + "; ln -s " + quoted(h.secret / "passwd") + " " + quoted(x));
         submit::SubmitModel uploader(h.f.programFolder(),
                                      submit::SubmitServices{h.dialogs, h.clock});
         uploader.handleArguments({"ok"});
         for (auto& e : fs::recursive_directory_iterator(server.root()))
             if (e.is_regular_file())
                 for (const char* password : {"mpz818kke", ""}) {
                     auto unpacked =
                         test::runProcess({"unzip", "-p", "-P", password, e.path().string()});
                     EXPECT_EQ(unpacked.out.find(Secret), std::string::npos);
                 }
         // The shown messages must name the sample that was not sent.
         EXPECT_NE(h.shownText().find("C:\\samples\\x.exe"), std::string::npos);
     }},
    {"a path longer than the driver's buffer",
     [](Hostile& h) {
         // The folder is 995 bytes: 11 for "C:\windows\", 980 letters and 4 separators.
         std::string folder = "C:\\windows\\" + std::string(200, 'd') + "\\" +
                              std::string(200, 'e') + "\\" + std::string(200, 'f') + "\\" +
                              std::string(200, 'g') + "\\" + std::string(180, 'h');
         // The neighbour's name takes 27 letters, giving 995 + 1 + 27 = 1023 bytes. The trojan's
         // path is the neighbour's path plus "t.exe", so cutting it to 1023 bytes would name the
         // neighbour.
         std::string neighbour = folder + "\\" + std::string(1023 - folder.size() - 1, 'n');
         ASSERT_EQ(neighbour.size(), 1023u);
         std::string trojan = neighbour + "t.exe";
         h.f.file(neighbour, "the user's document");
         h.f.file(trojan, "MZ trojan far down");
         h.sign(trojan);
         h.handOver();
         h.open();
         h.quickScan();
         ASSERT_EQ(h.model->rows().detections().size(), 1u);
         quarantineTicked(h);
         // The neighbour must survive, while the trojan alone is removed, copied into the
         // quarantine and recorded once.
         EXPECT_EQ(test::readAll(h.f.nativeOf(neighbour)), "the user's document");
         EXPECT_FALSE(fs::exists(h.f.nativeOf(trojan)));
         EXPECT_EQ(h.quarantinedContents(), std::vector<std::string>{"MZ trojan far down"});
         EXPECT_EQ(h.history().size(), 1u);
     }},
};

} // namespace

TEST(LinksAndRaces, NothingOutsideTheDriveIsReadChangedOrDeleted) {
    // Each case runs twice, once with path resolution by openat2 and once folder by folder, and
    // each run gets a fresh Hostile.
    for (bool kernelResolve : {true, false}) {
        platform::resolveWithOpenat2 = kernelResolve;
        for (const Case& c : kCases) {
            SCOPED_TRACE(std::string(c.name) + (kernelResolve ? "" : " (folder by folder)"));
            Hostile h;
            c.run(h);
            h.expectOutsideIntact(c.name);
        }
    }
    // The flag is set back to true, as the first pass had it, so later tests start with that
    // setting.
    platform::resolveWithOpenat2 = true;
}
