/*
 * Tests the examination step of a scan session. Each test builds a small C: drive through
 * ScanFixture and writes signature lists, either with f.sign or as list files. It then runs f.scan
 * with a SessionRequest and checks the detection and suspicious rows and the engine's progress
 * counters. rootsOnly builds requests that are limited to the given roots. scanWithJobs and its
 * three tree setups compare whole-session reports across thread counts. Some tests scan one
 * fixture twice, and its files and lists stay in place between the two sessions.
 */
#include "ScanFixture.h"
#include "common/Fingerprint.h"
#include "common/ListCipher.h"
#include "common/ListSeeds.h"
#include "scanner/Examiner.h"
#include "scanner/RightClickTargets.h"
#include "scanner/ScanRoots.h"
#include "scanner/ThreatCategory.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

using namespace veskar;
using scanner::SessionRequest;
using Paths = std::vector<std::string>;

namespace {

// The right-click test below leaves rightClickFiles unset and gets a file from veskar.tmp. Here it
// is engaged with an empty value, so these sessions are fed by the roots alone.
SessionRequest rootsOnly(Paths roots, bool heuristic = true) {
    SessionRequest r;
    r.roots = std::move(roots);
    r.rightClickFiles.emplace();
    r.heuristic = heuristic;
    return r;
}

} // namespace

// Both MZ files are signed, so the size alone decides between them. The cut sits at 20,000,000
// bytes: 19,999,999 is fingerprinted and 20,000,000 is not.
TEST(Examination, OnlyMzFilesBelowTwentyMillionBytesAreFingerprinted) {
    test::ScanFixture f;
    auto big = f.file("C:\\data\\big.exe", "MZ");
    std::filesystem::resize_file(big, 20'000'000);
    auto under = f.file("C:\\data\\under.exe", "MZ");
    std::filesystem::resize_file(under, 19'999'999);
    f.file("C:\\data\\text.exe", "not an image");
    f.sign("--name", "Trojan.Big", "C:\\data\\big.exe");
    f.sign("--name", "Trojan.Under", "C:\\data\\under.exe");
    f.sign("--name", "Trojan.Text", "C:\\data\\text.exe");
    f.scan(rootsOnly({"C:\\data"}));
    // text.exe is signed too but lacks the MZ start, so it is neither reported nor digested.
    EXPECT_EQ(f.detectionPaths(), Paths{"C:\\data\\under.exe"});
    // All three files count as examined, even though only one of them yields a digest.
    EXPECT_EQ(f.engine().progress().examinedFileCount, 3);
    EXPECT_EQ(f.engine().examinedDigests().size(), 1u);
}

// The cases cover each list kind alone and the overriding kinds. In "clean", the clean entry beats
// both a name and a suspicious entry. In "suspclean", suspicious-clean cancels suspicious.
TEST(Examination, ListsDecideDetectionsAndSuspiciousFiles) {
    test::ScanFixture f;
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> signs; // kind, threat
        bool detected;
        bool suspicious;
    } cases[] = {
        {"named", {{"--name", "Trojan.A"}}, true, false},
        {"deep", {{"--deep", "Worm.B"}}, true, false},
        {"clean", {{"--name", "Trojan.C"}, {"--clean", ""}, {"--suspicious", ""}}, false, false},
        {"suspicious", {{"--suspicious", ""}}, false, true},
        {"deepsusp", {{"--deep-suspicious", ""}}, false, true},
        {"suspclean", {{"--suspicious", ""}, {"--suspicious-clean", ""}}, false, false},
        {"unknown", {}, false, false},
    };
    // mz(name) gives each file distinct content, so each case has its own key while all cases
    // share one session.
    for (const auto& c : cases) {
        std::string path = std::string("C:\\t\\") + c.name + ".exe";
        f.file(path, test::ScanFixture::mz(c.name));
        for (const auto& [kind, threat] : c.signs)
            f.sign(kind, threat, path);
    }
    f.scan(rootsOnly({"C:\\t"}));
    for (const auto& c : cases) {
        std::string path = std::string("C:\\t\\") + c.name + ".exe";
        // Counting occurrences rather than comparing whole lists lets each case be checked inside
        // the shared report, and also catches a path reported twice.
        auto d = f.detectionPaths(), s = f.suspiciousPaths();
        EXPECT_EQ(std::count(d.begin(), d.end(), path), c.detected ? 1 : 0) << c.name;
        EXPECT_EQ(std::count(s.begin(), s.end(), path), c.suspicious ? 1 : 0) << c.name;
    }
    // The caption joins the category of the part before the first dot with the threat name in
    // parentheses. A fresh row starts unhandled and ticked.
    for (const auto& row : f.rows().detections())
        if (row.path.ends_with("named.exe")) {
            EXPECT_EQ(row.caption, "木马(Trojan.A)");
            EXPECT_EQ(row.status, scanner::RowStatus::Unhandled);
            EXPECT_TRUE(row.checked);
        }
}

// The root C:\windows covers the system, so the location step runs. The heuristic flag only
// suppresses its suspicious results.
TEST(Examination, HeuristicOffReportsNoSuspiciousFiles) {
    test::ScanFixture f;
    f.file("C:\\windows\\odd.exe", test::ScanFixture::mz("odd"));
    f.file("C:\\ProgramData\\Up\\u.exe", test::ScanFixture::mz("u"));
    f.sign("--suspicious", "", "C:\\windows\\odd.exe");
    f.writeList("lib11.dat", {"UA,Up\\u.exe", "S,none.sys"});
    f.scan(rootsOnly({"C:\\windows"}, false));
    EXPECT_TRUE(f.suspiciousPaths().empty());
    // The two lines of lib11.dat make the count of 2, and the "S,none.sys" line counts even though
    // no such file exists.
    EXPECT_EQ(f.engine().progress().locationEntriesChecked, 2); // checked and counted anyway
}

// The file's key is the first line of deep\DeepExt17.db, next to a one-line DeepExt18.db, and it
// is also in data\lib75.dat. The deep entry yields no detection, while the lib75.dat entry still
// marks the file suspicious.
TEST(Examination, DeepKeyOnTheFirstLineDoesNotCount) {
    test::ScanFixture f;
    auto file = f.file("C:\\d\\first.exe", test::ScanFixture::mz("first"));
    auto key = test::ScanFixture::keyOf(file);
    f.writeZipList("deep\\DeepExt17.db", {key});
    f.writeZipList("deep\\DeepExt18.db", {"ignored"});
    f.writeZipList("data\\lib75.dat", {key});
    f.scan(rootsOnly({"C:\\d"}));
    EXPECT_TRUE(f.detectionPaths().empty());
    EXPECT_EQ(f.suspiciousPaths(), Paths{"C:\\d\\first.exe"});
}

TEST(Examination, LastOfTwoEqualKeysNamesTheThreatAndCaseIsIgnored) {
    test::ScanFixture f;
    auto file = f.file("C:\\d\\twice.exe", test::ScanFixture::mz("twice"));
    std::string key = test::ScanFixture::keyOf(file);
    std::string lower = key;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    f.writeZipList("data\\lib71.dat", {key, "000000000000", lower});
    // The empty name line pairs with the filler key so the positions stay aligned.
    f.writeZipList("data\\lib72.dat", {EncodeLine("Trojan.First", ThreatNameSeed), "",
                                       EncodeLine("Backdoor.Last", ThreatNameSeed)});
    f.scan(rootsOnly({"C:\\d"}));
    ASSERT_EQ(f.rows().detections().size(), 1u);
    EXPECT_EQ(f.rows().detections()[0].threatName, "Backdoor.Last");
    EXPECT_EQ(f.rows().detections()[0].caption, "后门(Backdoor.Last)");
}

TEST(Examination, NameListShorterThanKeyListReportsNothingButGoesOn) {
    test::ScanFixture f;
    auto a = f.file("C:\\d\\a.exe", test::ScanFixture::mz("a"));
    auto b = f.file("C:\\d\\b.exe", test::ScanFixture::mz("b"));
    f.writeZipList("data\\lib71.dat", {test::ScanFixture::keyOf(a), test::ScanFixture::keyOf(b)});
    f.writeZipList("data\\lib72.dat", {EncodeLine("Trojan.A", ThreatNameSeed)});
    f.scan(rootsOnly({"C:\\d"}));
    EXPECT_EQ(f.detectionPaths(), Paths{"C:\\d\\a.exe"});
    EXPECT_EQ(f.engine().examinedDigests().size(), 2u);
}

// Only the outcome is pinned here. Neither signed file under system32 is reported, even though one
// list line lacks a comma and one has only two fields. Under ProgramData\W only other.exe comes
// out suspicious, and trusted.exe is the one named in lib65.dat in different letter case.
TEST(Examination, ExcludedAndTrustedPathsAreNotReported) {
    test::ScanFixture f;
    f.file("C:\\windows\\system32\\ex1.exe", test::ScanFixture::mz("1"));
    f.file("C:\\windows\\system32\\ex2.exe", test::ScanFixture::mz("2"));
    f.file("C:\\ProgramData\\W\\trusted.exe", test::ScanFixture::mz("t"));
    f.file("C:\\ProgramData\\W\\other.exe", test::ScanFixture::mz("o"));
    f.sign("--name", "Trojan.X", "C:\\windows\\system32\\ex1.exe");
    f.sign("--name", "Trojan.Y", "C:\\windows\\system32\\ex2.exe");
    f.writeList("data\\lib64.dat", {"S,EX1.EXE", "no comma line"});
    f.writeList("lib64.dat", {"W,system32\\ex2.exe"});
    f.writeList("data\\lib63.dat", {"UA,W,0", "UA,only two"});
    f.writeList("lib65.dat", {"UA,w\\Trusted.exe"});
    f.scan(rootsOnly({"C:\\windows"}));
    EXPECT_TRUE(f.detectionPaths().empty());
    EXPECT_EQ(f.suspiciousPaths(), Paths{"C:\\ProgramData\\W\\other.exe"});
}

// The same fixture is scanned twice. C:\Tools does not cover the system, so the location lists are
// not consulted. With "c:", all three entries are checked.
TEST(Examination, LocationPhaseRunsOnlyWhenTheRootsCoverTheSystem) {
    test::ScanFixture f;
    f.file("C:\\ProgramData\\Up\\u.exe", test::ScanFixture::mz("u"));
    f.file("C:\\ProgramData\\Up\\text.exe", "plain");
    f.writeZipList("lib100.dat", {EncodeLine("UA,Up\\u.exe", ScannerListFileSeed)});
    f.writeList("data\\lib0.dat", {"UA,Up\\text.exe", "UA,Up\\missing.exe"});
    f.scan(rootsOnly({"C:\\Tools"}));
    EXPECT_TRUE(f.suspiciousPaths().empty());
    f.scan(rootsOnly({"c:"}));
    // text.exe lacks the MZ start and missing.exe does not exist, so only the encoded lib100.dat
    // entry is reported.
    EXPECT_EQ(f.suspiciousPaths(), Paths{"C:\\ProgramData\\Up\\u.exe"});
    EXPECT_EQ(f.engine().progress().locationEntriesChecked, 3);
}

// Only roots[0] decides. "A:" followed by "C:" does not cover, an empty list does not cover, and
// drive letter and Windows folder match in any case.
TEST(Examination, RootsCoverTheSystemByTheFirstRootOnly) {
    test::ScanFixture f;
    struct Case {
        Paths roots;
        bool covers;
    } cases[] = {
        {scanner::quickScanRoots(f.folders()), true},
        {{"C:"}, true},
        {{"c:\\WINDOWS"}, true},
        {{"C:\\windows\\System32"}, true},
        {{"A:", "C:"}, false},
        {{"C:\\Tools", "C:"}, false},
        {{}, false},
    };
    // The trace label names the deciding first root, or "none" for an empty list.
    for (const auto& c : cases)
        EXPECT_EQ(scanner::rootsCoverSystem(c.roots, f.folders()), c.covers)
            << (c.roots.empty() ? "none" : c.roots[0]);
}

// The CD drive and the network drive are left out. The expected list puts the removable A: before
// the fixture's fixed C:.
TEST(Examination, FullScanRootsAreTheFixedAndRemovableDrives) {
    test::ScanFixture f;
    f.setDrive('A', f.drive() / "floppy", "removable");
    f.setDrive('D', f.drive() / "cd", "cdrom");
    f.setDrive('N', f.drive() / "net", "remote");
    EXPECT_EQ(scanner::fullScanRoots(f.drives()), (Paths{"A:", "C:"}));
}

// The program folder's veskar.tmp lists one file with a CRLF ending. Preparation counts it and
// writes an empty path.ls because there are no folders.
TEST(Examination, RightClickFilesAreExaminedOnceAndTheListEmptied) {
    test::ScanFixture f;
    f.file("C:\\x\\one.exe", test::ScanFixture::mz("one"));
    f.sign("--name", "Virus.One", "C:\\x\\one.exe");
    test::TempDir::writeAt(f.programFolder() / "veskar.tmp", "C:\\x\\one.exe\r\n");
    // The count lives in the engine, so it carries over into the sessions that follow.
    std::atomic<std::int32_t>& count = f.engine().RightClickFileCount;
    ASSERT_TRUE(scanner::PrepareRightClickTargets(f.programFolder(), f.drives(), count));
    EXPECT_EQ(count, 1);
    EXPECT_EQ(test::readAll(f.programFolder() / "path.ls"), "");
    // rightClickFiles stays unset and the roots come from the empty path.ls, so the file reaches
    // the session only through veskar.tmp.
    SessionRequest request;
    request.roots = scanner::readRootList(f.programFolder());
    f.scan(request);
    EXPECT_EQ(f.detectionPaths(), Paths{"C:\\x\\one.exe"});
    EXPECT_EQ(f.engine().progress().totalFileCount, 1);
    EXPECT_EQ(f.engine().progress().examinedFileCount, 1);
    // The session empties veskar.tmp after reading it, which is why the second session below finds
    // nothing to examine.
    EXPECT_EQ(test::readAll(f.programFolder() / "veskar.tmp"), "");
    f.scan(request); // a later session adds the old count again but examines nothing
    EXPECT_EQ(f.engine().progress().totalFileCount, 1);
    EXPECT_EQ(f.engine().progress().examinedFileCount, 0);
}

// The input mixes a folder with a trailing backslash, a blank line, an existing file and a missing
// one.
TEST(Examination, PrepareRightClickTargetsSplitsFoldersAndFiles) {
    test::ScanFixture f;
    f.file("C:\\x\\one.exe", "MZ");
    std::filesystem::create_directories(f.nativeOf("C:\\folder"));
    test::TempDir::writeAt(f.programFolder() / "veskar.tmp",
                           "C:\\folder\\\r\n\r\nC:\\x\\one.exe\r\nC:\\gone.exe\r\n");
    // The count starts at 2 and ends at 4, a growth of two that matches the two file lines kept in
    // veskar.tmp, gone.exe included.
    std::atomic<std::int32_t> count{2};
    ASSERT_TRUE(scanner::PrepareRightClickTargets(f.programFolder(), f.drives(), count));
    EXPECT_EQ(count, 4);
    // The folder goes to path.ls with its trailing backslash dropped, and the blank line is
    // discarded.
    EXPECT_EQ(test::readAll(f.programFolder() / "path.ls"), "C:\\folder\r\n");
    EXPECT_EQ(test::readAll(f.programFolder() / "veskar.tmp"),
              "C:\\x\\one.exe\r\nC:\\gone.exe\r\n");
}

// The prefix is matched regardless of case. The catch-all category is used for a name without a
// dot, an unknown prefix, an empty string and an empty prefix such as ".Trojan".
TEST(ThreatCategory, FollowsThePartBeforeTheFirstDot) {
    struct Case {
        const char* name;
        const char* category;
    } cases[] = {
        {"Adware.X", "广告间谍"},   {"TROJAN.Win32.A", "木马"}, {"trojan.b", "木马"},
        {"Backdoor.Y", "后门"},     {"Virus.Z", "病毒"},        {"Worm.W", "蠕虫"},
        {"HackTool.H", "黑客程序"}, {"Rogue.R", "流氓软件"},    {"Trojan", "恶意程序"},
        {"Spyware.S", "恶意程序"},  {"", "恶意程序"},           {".Trojan", "恶意程序"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(scanner::ThreatCategoryOf(c.name), c.category) << c.name;
}

namespace {

// What a session reported, in the order it reported it.
struct Report {
    // Each list keeps the order in which the session reported it, so the defaulted equality
    // compares content and order together.
    Paths detections, threatNames, suspicious, digests;
    int examined = 0, total = 0;
    bool operator==(const Report&) const = default;
};

using TreeSetup = void (*)(test::ScanFixture&);

// Each call builds a fresh fixture from the setup, so every thread count examines the same tree
// from scratch.
Report scanWithJobs(TreeSetup setup, unsigned jobs, bool countWhileExamining) {
    test::ScanFixture f;
    setup(f);
    SessionRequest request = rootsOnly({"C:\\t"});
    request.jobs = jobs;
    request.countWhileExamining = countWhileExamining;
    f.scan(std::move(request));
    Report r;
    r.detections = f.detectionPaths();
    for (const auto& row : f.rows().detections())
        r.threatNames.push_back(row.threatName);
    r.suspicious = f.suspiciousPaths();
    r.digests = f.engine().examinedDigests();
    r.examined = f.engine().progress().examinedFileCount;
    r.total = f.engine().progress().totalFileCount;
    return r;
}

// There are 24 files, and those with i % 4 == 3 get no entry from the table. For example, i = 0
// gets --name Trojan.A plus Backdoor.Again, i = 10 gets --deep-suspicious plus Backdoor.Again, and
// i = 3 gets nothing.
void listsDecide(test::ScanFixture& f) {
    const std::pair<const char*, const char*> signs[] = {
        {"--name", "Trojan.A"}, {"--deep", "Worm.B"},      {"--suspicious", ""},
        {"--clean", ""},        {"--deep-suspicious", ""}, {"--suspicious-clean", ""},
    };
    for (int i = 0; i < 24; ++i) {
        std::string path = "C:\\t\\f" + std::to_string(i) + ".exe";
        f.file(path, test::ScanFixture::mz(std::to_string(i)));
        // With i % 6, the six kinds cycle over the files, so overriding kinds land on files beside
        // plain ones.
        if (i % 4 != 3) f.sign(signs[i % 6].first, signs[i % 6].second, path);
        if (i % 5 == 0) f.sign("--name", "Backdoor.Again", path);
    }
}

// The tree holds odd file kinds: a signed file at the size cut, an empty file, a one-byte "M",
// plain text, a file link and a folder link both pointing at a signed file, and a FIFO.
void kindsAndSizes(test::ScanFixture& f) {
    auto big = f.file("C:\\t\\big.exe", "MZ");
    std::filesystem::resize_file(big, 20'000'000);
    f.sign("--name", "Trojan.Big", "C:\\t\\big.exe");
    f.file("C:\\t\\empty.exe", "");
    f.file("C:\\t\\m.exe", "M");
    f.file("C:\\t\\text.exe", "not an image");
    auto target = f.file("C:\\t\\sub\\real.exe", test::ScanFixture::mz("real"));
    f.sign("--name", "Trojan.Real", "C:\\t\\sub\\real.exe");
    std::filesystem::create_symlink(target, f.nativeOf("C:\\t\\link.exe"));
    std::filesystem::create_directory_symlink(target.parent_path(), f.nativeOf("C:\\t\\dirlink"));
    // The FIFO is named like an image, but no writer ever opens it.
    ASSERT_EQ(::mkfifo(f.nativeOf("C:\\t\\pipe.exe").c_str(), 0600), 0);
}

// There are 300 files, and every 25th starts a new folder inside the previous one, giving twelve
// nested levels. One file in three is a .txt with plain text. For example, f1.exe is MZ and named
// Trojan.N1, and f2.exe is MZ and suspicious.
void manyFolders(test::ScanFixture& f) {
    std::string folder = "C:\\t";
    for (int i = 0; i < 300; ++i) {
        if (i % 25 == 0) folder += "\\d" + std::to_string(i);
        std::string path = folder + "\\f" + std::to_string(i) + (i % 3 ? ".exe" : ".txt");
        f.file(path, i % 3 ? test::ScanFixture::mz(std::to_string(i)) : "text");
        if (i % 7 == 1) f.sign("--name", "Trojan.N" + std::to_string(i), path);
        if (i % 11 == 2) f.sign("--suspicious", "", path);
    }
}

} // namespace

// More threads change how fast the files are read, never what is reported or in what order.
TEST(Examination, JobsGiveTheSameReportAsOneJob) {
    // The one-job run with counting off is the baseline for every other combination.
    struct Case {
        const char* name;
        TreeSetup setup;
    } cases[] = {{"lists decide", listsDecide},
                 {"kinds and sizes", kindsAndSizes},
                 {"many folders", manyFolders}};
    for (const auto& c : cases) {
        Report one = scanWithJobs(c.setup, 1, false);
        // This guard keeps the comparison from passing trivially on a report with nothing in it.
        EXPECT_FALSE(one.detections.empty() && one.suspicious.empty()) << c.name;
        for (unsigned jobs : {2u, 3u, 8u})
            for (bool counting : {false, true}) {
                Report many = scanWithJobs(c.setup, jobs, counting);
                EXPECT_EQ(many, one) << c.name << ", " << jobs << " jobs"
                                     << (counting ? ", counted while examining" : "");
            }
    }
}

// Folders are opened relative to their parent, so a tree deeper than a path may be long is
// walked to its bottom.
TEST(Examination, WalksTreesDeeperThanAPathMayBeLong) {
    // The tree is built with mkdirat and openat relative to an open folder, so the test itself
    // never forms the long path.
    test::ScanFixture f;
    f.file("C:\\t\\top.txt", "top");
    const std::string content = test::ScanFixture::mz("at the bottom");
    const std::string level = "level-of-the-tree";
    // Each level adds 18 bytes, the separator plus 17 letters, and 400 levels make 7,200.
    const int depth = 400; // about 7,200 bytes of path
    int fd = ::open(f.nativeOf("C:\\t").c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    for (int i = 0; i < depth; ++i) {
        ASSERT_EQ(::mkdirat(fd, level.c_str(), 0700), 0);
        int child = ::openat(fd, level.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(fd);
        ASSERT_GE(child, 0);
        fd = child;
    }
    int file = ::openat(fd, "deep.exe", O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(file, 0);
    ASSERT_EQ(::write(file, content.data(), content.size()), ssize_t(content.size()));
    ::close(file);
    ::close(fd);
    // The key is made the way the scanner makes it: the MD5 of the content, reduced by
    // ReducedFingerprint.
    Md5Stream md5;
    md5.update(content.data(), content.size());
    f.writeZipList("data\\lib71.dat", {ReducedFingerprint(md5.digestText())});
    f.writeZipList("data\\lib72.dat", {EncodeLine("Trojan.Deep", ThreatNameSeed)});

    std::string expected = "C:\\t";
    for (int i = 0; i < depth; ++i)
        expected += "\\" + level;
    expected += "\\deep.exe";
    // The same fixture is scanned with one job and then two. Each session must examine both
    // top.txt and deep.exe.
    for (unsigned jobs : {1u, 2u}) {
        SessionRequest request = rootsOnly({"C:\\t"});
        request.jobs = jobs;
        f.scan(std::move(request));
        EXPECT_EQ(f.engine().progress().examinedFileCount, 2) << jobs;
        EXPECT_EQ(f.engine().progress().totalFileCount, 2) << jobs;
    }
    // This check runs after the loop, so it sees the fixture as the two-job session left it.
    EXPECT_EQ(f.detectionPaths(), Paths{expected});
}
