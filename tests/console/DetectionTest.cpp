/*
 * Exercises the console's detection: known-file lists (digest buckets and folder-coded paths),
 * code-page upper-casing, the folder and process passes with their size limits, cancelling, and
 * submitting ticked rows. FakeProcesses writes per-pid maps files under a temporary root, which
 * DetectionRig hands to the model as its process root. DetectionRig::run drives one whole run
 * through toggleRun and waitForJobs and returns the paths of the rows found. Submission tests pass
 * a SampleSender lambda in place of a real upload, so each test scripts the outcome.
 */
#include "InspectionRig.h"
#include "common/Fingerprint.h"
#include "common/ListCipher.h"
#include "common/ListSeeds.h"
#include "common/ProfileFile.h"
#include "console/AnsiUpper.h"
#include "console/DetectionRun.h"
#include "console/KnownFiles.h"
#include "tools/KnownLists.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace veskar;
using namespace veskar::console;
namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

namespace {

// A process table of our own making: each process a folder with its maps file.
struct FakeProcesses {
    fs::path root;
    void add(int pid, const std::vector<fs::path>& files, std::string extra = {}) {
        std::string maps;
        // Each file gets its own range, 0x2000 further on; the second file's line reads
        // 00012000-00013000.
        unsigned long address = 0x10000;
        for (const auto& file : files) {
            char line[128];
            // Mimics a maps line (range, permissions, offset, device, inode) with the path
            // appended; each file line is followed by a pathless [stack] line the parser has to
            // pass over.
            std::snprintf(line, sizeof line, "%08lx-%08lx r--p 00000000 08:01 1234 ", address,
                          address + 0x1000);
            maps += line + file.string() + "\n";
            maps += "7ffd0000-7ffd1000 rw-p 00000000 00:00 0 [stack]\n";
            address += 0x2000;
        }
        // The folder is named by the pid, and `extra` goes after the file lines so callers can
        // append deleted or malformed entries.
        test::TempDir::writeAt(root / std::to_string(pid) / "maps", maps + extra);
    }
};

struct DetectionRig : test::InspectionRig {
    explicit DetectionRig(fs::path procRoot, SampleSender sender = {})
        : InspectionRig(procRoot, std::move(sender)) {}
    // Member initializers run after the InspectionRig constructor, so `model` already exists here.
    DetectionModel& detection = model->detection();
    std::string drivers = folderOf("S") + "\\drivers";
    std::string temp = folderOf("T");

    Lines run() {
        // One run must go from running to stopped, end on the done label and leave every row
        // ticked.
        detection.toggleRun();
        EXPECT_TRUE(detection.running());
        detection.waitForJobs();
        EXPECT_FALSE(detection.running());
        EXPECT_EQ(detection.pathLabel, DetectionDoneLabel);
        Lines rows;
        for (const auto& row : detection.rows()) {
            EXPECT_TRUE(row.checked) << row.path;
            rows.push_back(row.path);
        }
        return rows;
    }
    // An executable image of exactly `size` bytes (sparse beyond its head).
    fs::path image(const std::string& windows, std::uint64_t size, std::string_view head = "MZ") {
        // The content carries the Windows path after the head, so images at different paths have
        // different digests; resize_file then extends the file without writing the extra bytes.
        auto path = put(windows, std::string(head) + windows);
        fs::resize_file(path, size);
        return path;
    }
};

} // namespace

TEST(KnownFiles, DigestBucketsPathsAndCase) {
    test::InspectionRig rig;
    std::string system = rig.folderOf("S");
    auto known = rig.put(system + "\\known.dll", "MZ known by digest");
    auto listed = rig.put(system + "\\listed.dll", "MZ known by the digest list");
    auto unknown = rig.put(system + "\\unknown.dll", "MZ unknown");
    // The digest is stored in lower case in the list below, showing that digest lookup ignores hex
    // case.
    std::string digest = *fileMd5Text(known);
    std::string lower = digest;
    for (auto& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The bucket comes from the digest's first character; (bucket + 1) % 16 picks a different one,
    // wrapping 15 to 0.
    int bucket = digestBucketOf(digest[0]);
    ASSERT_GE(bucket, 0);
    auto list = [&](const std::string& name, const Lines& lines) {
        // Lists are written enciphered with the console's seed, the form KnownFileLists::load
        // reads.
        ASSERT_TRUE(WriteListFile(rig.folder / name, lines, ConsoleListFileSeed));
    };
    // The right bucket, in lower case; the same digest in another bucket means nothing.
    list("lib/LibExt" + std::to_string(bucket) + ".db", {lower});
    list("lib/LibExt" + std::to_string((bucket + 1) % 16) + ".db", {*fileMd5Text(unknown)});
    list("data/lib66.dat", {*fileMd5Text(listed)});
    // Lines are folder code, comma, relative path; the unknown code, the line without a comma and
    // the empty line must not fail the load.
    list("data/lib67.dat",
         {"S,NTDLL.DLL", "XX,odd.dll", "no comma", "", "S,Драйвер\\ΑΒΓ\\ＡＢＣ.sys"});
    // A third field after the path is ignored.
    list("lib/LibExt37.db", {"W,Extra\\Tool.exe,ignored field"});

    auto lists = KnownFileLists::load(rig.folder, rig.model->folders(), rig.model->drives());
    ASSERT_TRUE(lists) << lists.error().message;
    EXPECT_TRUE(lists->IsKnownFile(system + "\\known.dll", known));
    EXPECT_TRUE(lists->IsKnownFile(system + "\\listed.dll", listed));
    EXPECT_FALSE(lists->IsKnownFile(system + "\\unknown.dll", unknown));
    // Paths: no content read (the files don't exist), compared without regard to case.
    EXPECT_TRUE(lists->IsKnownFile(system + "\\ntdll.dll", rig.dir / "none"));
    EXPECT_TRUE(lists->IsKnownFile(rig.folderOf("W") + "\\EXTRA\\tool.exe", rig.dir / "none"));
    // The code page's case rules reach Cyrillic, Greek and full-width letters too.
    EXPECT_TRUE(lists->IsKnownFile(system + "\\дРАЙВЕР\\αβγ\\ａｂｃ.SYS", rig.dir / "none"));
    EXPECT_FALSE(lists->IsKnownFile("C:\\odd.dll", rig.dir / "none")) << "unknown folder code";
    EXPECT_FALSE(lists->IsKnownFile("\\", rig.dir / "none")) << "line without a comma";
    // The console's own files, wherever the program folder is.
    for (auto name : ConsoleProgramFiles)
        EXPECT_TRUE(
            lists->IsKnownFile(*rig.model->drives().toWindows(rig.folder / name), rig.dir / "none"))
            << name;
    // An unreadable file is known only through the fallback digest.
    EXPECT_FALSE(lists->IsKnownFile("C:\\gone.dll", rig.dir / "gone.dll"));
    // Overwrites LibExt1.db with the fallback digest; after reloading, the unreadable file matches
    // through it.
    list("lib/LibExt1.db", {std::string(ConsoleDigestFallback)});
    lists = KnownFileLists::load(rig.folder, rig.model->folders(), rig.model->drives());
    EXPECT_TRUE(lists->IsKnownFile("C:\\gone.dll", rig.dir / "gone.dll"));

    // The first sighting returns true; the same path in other case is already seen.
    EXPECT_TRUE(lists->MarkFileSeen("C:\\A.dll"));
    EXPECT_FALSE(lists->MarkFileSeen("c:\\a.DLL"));
}

TEST(KnownFiles, UpperCaseFollowsTheCodePage) {
    struct Case {
        const char* text;
        const char* upper;
    } cases[] = {
        {"c:\\windows\\a.exe", "C:\\WINDOWS\\A.EXE"},
        {"αβγδεζηθικλμνξοπρστυφχψω", "ΑΒΓΔΕΖΗΘΙΚΛΜΝΞΟΠΡΣΤΥΦΧΨΩ"},
        {"ς", "ς"}, // final sigma: not in the code page
        {"абвгдеёжзийклмнопрстуфхцчшщъыьэюя", "АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ"},
        {"ａｂｃｘｙｚ", "ＡＢＣＸＹＺ"},
        {"é中文ß", "é中文ß"}, // letters the code page has no case for
        {"\xff\xc3"
         "a\xe4\xb8",
         "\xff\xc3"
         "A\xe4\xb8"}, // malformed bytes stay
    };
    for (const auto& c : cases)
        EXPECT_EQ(ansiUpperCopy(c.text), c.upper) << c.text;
}

TEST(KnownFiles, MissingListEndsTheRunNamingIt) {
    test::TempDir none;
    DetectionRig rig(none.path());
    fs::remove(rig.folder / "lib/LibExt17.db");
    rig.image(rig.drivers + "\\x.sys", 100);
    // x.sys would otherwise be a candidate, so an empty result shows the run stopped at the failed
    // load.
    EXPECT_EQ(rig.run(), Lines{});
    ASSERT_EQ(rig.dialogs.shown.size(), 1u);
    // Exactly one dialog, and it names the missing list.
    EXPECT_NE(rig.dialogs.shown[0].text.find("LibExt17.db"), std::string::npos);
    // In the user's words, the file named by its Windows path.
    EXPECT_EQ(rig.dialogs.shown[0].text,
              "无法读取 C:\\Program Files\\Veskar\\lib\\LibExt17.db：文件或文件夹不存在");
}

// Wine puts copies of its own modules into every prefix; such a copy, byte for byte, is no
// suspicious module. A file of that name that differs still is.
TEST(Detection, WinesOwnCopiesInThePrefixAreKnown) {
    test::TempDir procs;
    test::TempDir wine;
    DetectionRig rig(procs.path());
    std::string mountmgr = "MZ Wine's mount manager" + std::string(70000, 'm');
    wine.write("x86_64-windows/mountmgr.sys", mountmgr);
    wine.write("x86_64-windows/winebus.sys", "MZ Wine's bus driver");
    rig.put(rig.drivers + "\\mountmgr.sys", mountmgr);
    // Differs from the prefix copy by one letter's case, so it is not byte for byte Wine's and is
    // still reported.
    rig.put(rig.drivers + "\\winebus.sys", "MZ Wine's bus driveR");
    rig.put(rig.temp + "\\mountmgr.sys", mountmgr); // not the Windows folder: not Wine's
    // The setting is a colon-separated list of folders; its first entry does not exist and must
    // simply be passed over.
    ASSERT_TRUE(
        writeProfileString(rig.folder / "product.ini", "wine", "modules",
                           (wine / "none").string() + ":" + (wine / "x86_64-windows").string()));
    Lines found = rig.run();
    std::sort(found.begin(), found.end());
    Lines expected{rig.drivers + "\\winebus.sys", rig.temp + "\\mountmgr.sys"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected);
}

TEST(Detection, FolderPassesAndSizeLimits) {
    test::TempDir procs;
    DetectionRig rig(procs.path());
    const std::string& d = rig.drivers;
    const std::string& t = rig.temp;
    // One byte under ModuleSizeLimit is found, while at.sys, sized exactly DriversSizeLimit, is
    // not.
    rig.image(d + "\\under.sys", ModuleSizeLimit - 1);
    rig.image(d + "\\at.sys", DriversSizeLimit);
    rig.image(d + "\\sub\\deeper.sys", 100); // subfolders of drivers are entered
    rig.image(d + "\\text.sys", 100, "PE");  // not an image
    rig.image(t + "\\under.exe", TempSizeLimit - 1);
    // Exactly at TempSizeLimit is left out, as at.sys is for drivers.
    rig.image(t + "\\at.exe", TempSizeLimit);
    rig.image(t + "\\sub\\hidden.exe", 100);      // subfolders of Temp are not
    // Five billion bytes is beyond 32-bit range.
    rig.image(t + "\\big.exe", 5'000'000'000ULL); // sparse: never read past its head
    auto known = rig.image(d + "\\known.sys", 100);
    // Its digest goes into the known lists, so it is left out of the results.
    ASSERT_TRUE(tools::addKnownDigests(rig.folder, {*fileMd5Text(known)}));
    Lines found = rig.run();
    std::sort(found.begin(), found.end());
    Lines expected{d + "\\sub\\deeper.sys", d + "\\under.sys", t + "\\under.exe"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected);
}

TEST(Detection, ProcessPassOnAProcessTable) {
    test::TempDir procs;
    FakeProcesses table{procs.path()};
    DetectionRig rig(procs.path());
    // A head without "MZ" is still reported by the process pass.
    auto a = rig.image("C:\\app\\a.dll", 100, "no MZ needed");
    auto big = rig.image("C:\\app\\big.dll", ModuleSizeLimit);
    auto under = rig.image("C:\\app\\under.dll", ModuleSizeLimit - 1);
    // Mapped by process 1 but absent from the expected rows.
    auto other = rig.image("D:\\other.dll", 100); // another drive
    // A file in the program folder, mapped by process 1 and not reported.
    auto own = rig.put(*rig.model->drives().toWindows(rig.folder / "VeskarSubmit"), "MZ own");
    auto blank = rig.image("C:\\app\\with blank.dll", 100);
    // A newline inside the name; process 3's maps writes it as the escape \012, which must decode
    // to this file.
    auto newline = rig.image("C:\\app\\new\nline.dll", 100);
    // libc.so.6 lies on no rig drive and is not reported.
    table.add(1, {a, big, "/usr/lib/libc.so.6", other, own});
    // a is mapped by both processes but listed once; the deleted entry and the garbage line
    // produce nothing.
    table.add(2, {under, a, blank},
              "00-01 r--p 0 08:01 9 " + (rig.drive / "gone.dll").string() + " (deleted)\n" +
                  "garbage line\n");
    table.add(3, {},
              "00-01 r--p 0 08:01 9 " + (rig.drive / "app/new\\012line.dll").string() + "\n");
    fs::create_directories(procs / "4"); // gone before its maps could be read
    Lines found = rig.run();
    // Rows follow pid order 1, 2, 3 and maps order within each pid; a duplicate is dropped where
    // it recurs.
    EXPECT_EQ(found, (Lines{"C:\\app\\a.dll", "C:\\app\\under.dll", "C:\\app\\with blank.dll",
                            *rig.model->drives().toWindows(newline)}));
    // A second run without "清空" lists them again after the first ones.
    EXPECT_EQ(rig.run().size(), 8u);
    rig.detection.clearList();
    EXPECT_EQ(rig.run().size(), 4u);
}

namespace {

// Stops the run as soon as the first candidate is found.
struct StopAtFirst : DetectionFindings {
    // Must be set before the run starts, since every add cancels through it.
    JobControl* job = nullptr;
    Lines found;
    void add(std::string path) override {
        found.push_back(path);
        job->cancel();
    }
};

} // namespace

TEST(Detection, StopDuringTheProcessPassKeepsTheFindings) {
    test::TempDir procs;
    FakeProcesses table{procs.path()};
    test::InspectionRig rig(procs.path());
    auto a = rig.put("C:\\a.dll", "a");
    auto b = rig.put("C:\\b.dll", "b");
    auto c = rig.put("C:\\c.dll", "c");
    rig.put(ResolveFolderCode(rig.model->folders(), "S") + "\\drivers\\x.sys", "MZ x");
    table.add(1, {a, b}); // the stop comes at a; b is still worked through
    table.add(2, {c});    // the next process is not
    DetectionSettings settings{rig.folder, rig.model->folders(), rig.model->drives(), procs.path()};
    JobControl job;
    StopAtFirst findings;
    findings.job = &job;
    // Calls runDetection directly, without the model, so the findings sink can cancel the job.
    auto outcome = runDetection(settings, findings, job);
    EXPECT_FALSE(outcome.loadError);
    EXPECT_EQ(findings.found, (Lines{"C:\\a.dll", "C:\\b.dll"}));
}

TEST(Detection, ModuleSharedByTwoRealProcesses) {
    test::InspectionRig rig; // the system's own /proc
    auto module = rig.put("C:\\shared\\module.dll", "MZ mapped by this test and its child");
    // Mapping the file puts it into this process's maps; the forked child inherits the mapping, so
    // two real processes show it.
    int fd = ::open(module.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    void* mapping = ::mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    ASSERT_NE(mapping, MAP_FAILED);
    pid_t child = ::fork();
    if (child == 0) {
        ::pause(); // keeps the inherited mapping until killed
        ::_exit(0);
    }
    ASSERT_GT(child, 0);
    auto& detection = rig.model->detection();
    auto count = [&] {
        return std::count_if(
            detection.rows().begin(), detection.rows().end(),
            [](const TickedPath& r) { return r.path == "C:\\shared\\module.dll"; });
    };
    detection.toggleRun();
    detection.waitForJobs();
    // Shared by two processes, the module is still one row per run; the second run appends
    // another.
    EXPECT_EQ(count(), 1);
    detection.toggleRun();
    detection.waitForJobs();
    EXPECT_EQ(count(), 2);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::munmap(mapping, 4096);
}

TEST(Detection, SubmissionChecksAndMessages) {
    test::TempDir procs;
    SendOutcome answer{SendOutcome::Failed, "down"};
    // `answer` is captured by reference, so reassigning it changes what the next submission gets.
    DetectionRig rig(procs.path(), [&](const std::vector<fs::path>&, const std::string&,
                                       JobControl&) { return answer; });
    rig.image(rig.temp + "\\a.exe", 100);
    rig.image(rig.temp + "\\b.exe", 100);
    ASSERT_EQ(rig.run().size(), 2u);

    // With nothing ticked, submitting only warns and starts no job.
    rig.detection.setAllTicked(false);
    rig.detection.submitTicked("me@example.org");
    EXPECT_FALSE(rig.detection.submitting());
    EXPECT_EQ(rig.dialogs.shown.back().title, "温馨提示");
    EXPECT_EQ(rig.dialogs.shown.back().text, "出错啦，请至少选择一个文件上报。");

    // A failed upload: the warning, and the list stays.
    rig.detection.rows().setChecked(1, true);
    // Ticks row 1 again so the upload actually starts.
    rig.detection.submitTicked("me@example.org");
    EXPECT_TRUE(rig.detection.submitting());
    rig.detection.waitForJobs();
    EXPECT_EQ(rig.dialogs.shown.back().text,
              "出错啦，无法连接到服务器，请检查是否有防火墙拦截了...");
    // A failed upload keeps both rows.
    EXPECT_EQ(rig.detection.rows().size(), 2u);
    // Unreadable files are named.
    answer = SendOutcome{SendOutcome::Unreadable, "C:\\gone.exe"};
    rig.detection.submitTicked("me@example.org");
    rig.detection.waitForJobs();
    EXPECT_EQ(rig.dialogs.shown.back().text, "以下文件无法读取，没有上报：\nC:\\gone.exe");
    EXPECT_EQ(rig.detection.rows().size(), 2u);
}

TEST(Detection, SuccessfulSubmissionEmptiesTheList) {
    test::TempDir procs;
    std::vector<fs::path> sent;
    std::string address;
    DetectionRig rig(procs.path(), [&](const std::vector<fs::path>& files, const std::string& email,
                                       JobControl&) {
        sent = files;
        address = email;
        return SendOutcome{};
    });
    rig.image(rig.temp + "\\a.exe", 100);
    rig.image(rig.temp + "\\b.exe", 100);
    Lines found = rig.run();
    // Only row 1 stays ticked, so exactly its native path is sent.
    rig.detection.rows().setChecked(0, false);
    // The Detection tab is selected first; a successful send empties the list and switches the
    // view to the Scan tab.
    rig.model->selectTab(DetectionTab);
    rig.detection.submitTicked("me@example.org");
    rig.detection.waitForJobs();
    EXPECT_EQ(sent, std::vector<fs::path>{rig.native(found[1])});
    EXPECT_EQ(address, "me@example.org");
    EXPECT_EQ(rig.dialogs.shown.back().text, "已经上报成功，我们会尽快分析处理! 谢谢!");
    EXPECT_TRUE(rig.detection.rows().empty());
    EXPECT_EQ(rig.model->view().tab, ScanTab);
}
