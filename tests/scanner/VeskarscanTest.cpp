/*
 * Runs the veskarscan executable against a demo program folder that the data tool builds fresh for
 * each test. It checks exit statuses (0 for clean, 1 when something is found, 2 for errors), the
 * text and JSON reports, and how paths in Windows or native form, links and odd names are mapped
 * and reported. Each test gets its own TempDir, and scan puts --program-folder before the test's
 * arguments.
 */
#include "Process.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>

using namespace veskar;
using Lines = std::vector<std::string>;

namespace {

const std::string kTool = VESKAR_DATA_TOOL;
const std::string kScan = VESKARSCAN;

// getline splits on "\n", so a trailing newline adds no empty last line.
Lines linesOf(const std::string& text) {
    Lines lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Every file of a folder with its size and change time, to see that nothing was written.
std::map<std::string, std::pair<std::uintmax_t, std::filesystem::file_time_type>>
snapshot(const std::filesystem::path& folder) {
    // Only regular files are recorded, each with its size and write time. Equal snapshots before
    // and after show that a scan created, grew or touched no file.
    std::map<std::string, std::pair<std::uintmax_t, std::filesystem::file_time_type>> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
        if (e.is_regular_file()) files[e.path().string()] = {e.file_size(), e.last_write_time()};
    return files;
}

class Veskarscan : public ::testing::Test {
protected:
    void SetUp() override {
        // A failing ASSERT in SetUp stops the test before its body runs.
        auto made = test::runProcess({kTool, "demo", demo.string()});
        ASSERT_EQ(made.status, 0) << made.err;
    }
    test::ProcessResult scan(Lines args) {
        Lines argv{kScan, "--program-folder", demo.string()};
        argv.insert(argv.end(), args.begin(), args.end());
        return test::runProcess(argv);
    }
    test::TempDir dir;
    std::filesystem::path demo = dir / "demo";
};

} // namespace

TEST_F(Veskarscan, QuickScanOfTheDemoListsItsThreats) {
    auto before = snapshot(demo);
    auto r = scan({"--quick"});
    // Status 1 means something was found.
    EXPECT_EQ(r.status, 1) << r.err;
    Lines found;
    for (const auto& line : linesOf(r.out))
        if (line.ends_with(" FOUND") || line.ends_with(": SUSPICIOUS")) found.push_back(line);
    // The lines are sorted so the comparison does not depend on the order in which files were
    // reported.
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found,
              (Lines{
                  "C:\\ProgramData\\Updater\\update.exe: SUSPICIOUS",
                  "C:\\ProgramData\\VeskarDemo\\Watched\\dropper.exe: SUSPICIOUS",
                  "C:\\windows\\Temp\\adpopup.exe: Adware.Win32.DemoPopup FOUND",
                  "C:\\windows\\system32\\drivers\\kbdhook.sys: Backdoor.Win32.DemoHook FOUND",
                  "C:\\windows\\system32\\oddtool.exe: SUSPICIOUS",
                  "C:\\windows\\system32\\svchost32.exe: Trojan.Win32.DemoAgent FOUND",
                  "C:\\windows\\system32\\wormdrop.exe: Worm.Win32.DemoDrop FOUND",
              }));
    // The seven lines match these counts: four FOUND lines and three SUSPICIOUS ones.
    EXPECT_NE(r.out.find("Files counted: 10\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Detections: 4\n"), std::string::npos);
    EXPECT_NE(r.out.find("Suspicious files: 3\n"), std::string::npos);
    EXPECT_EQ(snapshot(demo), before) << "the scan wrote into the program folder";
}

TEST_F(Veskarscan, EveryNumberOfJobsPrintsTheSameReport) {
    auto withoutTime = [](const std::string& out) {
        Lines lines = linesOf(out);
        // Timing lines vary between runs, so they are dropped before the reports are compared.
        std::erase_if(lines, [](const std::string& l) { return l.starts_with("Time: "); });
        return lines;
    };
    auto one = scan({"--jobs", "1", "--quick"});
    ASSERT_EQ(one.status, 1) << one.err;
    // One job is the reference; two, five and the default number must print the same lines.
    for (const char* jobs : {"2", "5"}) {
        auto many = scan({"--jobs", jobs, "--quick"});
        EXPECT_EQ(many.status, 1) << many.err;
        EXPECT_EQ(withoutTime(many.out), withoutTime(one.out)) << jobs << " jobs";
    }
    EXPECT_EQ(withoutTime(scan({"--quick"}).out), withoutTime(one.out)) << "the default";
}

TEST_F(Veskarscan, JsonGivesOneObjectPerLineAndTheSummaryLast) {
    auto r = scan({"--json", "--no-heuristic", "--quick"});
    EXPECT_EQ(r.status, 1);
    Lines lines = linesOf(r.out);
    // With heuristics off, no file is merely suspicious, so the output is four detection lines
    // plus the summary.
    ASSERT_EQ(lines.size(), 5u) << r.out;
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "{\"kind\":\"detection\",\"category\":\"木马\",\"threat\":"
                        "\"Trojan.Win32.DemoAgent\",\"path\":"
                        "\"C:\\\\windows\\\\system32\\\\svchost32.exe\"}"),
              lines.end())
        << r.out;
    // Only the prefix is compared, because the seconds vary.
    EXPECT_TRUE(lines.back().starts_with(
        "{\"kind\":\"summary\",\"total\":10,\"examined\":10,\"detections\":4,\"suspicious\":0,"
        "\"seconds\":"))
        << lines.back();
}

TEST_F(Veskarscan, PathsInWindowsOrNativeForm) {
    auto clean = scan({"C:\\Program Files"});
    EXPECT_EQ(clean.status, 0) << clean.err;
    EXPECT_NE(clean.out.find("Detections: 0"), std::string::npos);
    // A native path under drive_c is reported in its Windows form.
    auto file = scan({(demo / "drive_c/windows/system32/svchost32.exe").string()});
    EXPECT_EQ(file.status, 1);
    EXPECT_TRUE(file.out.starts_with(
        "C:\\windows\\system32\\svchost32.exe: Trojan.Win32.DemoAgent FOUND\n"))
        << file.out;
}

TEST_F(Veskarscan, ErrorsExitWithTwo) {
    struct Case {
        Lines args;
        const char* message;
    } cases[] = {
        {{}, "nothing to scan"},
        {{"--bogus", "--quick"}, "unknown option --bogus"},
        {{"--quick", "C:\\windows"}, "one of"},
        {{"/etc"}, "not on a mapped drive"},
        {{"C:\\no\\such\\folder"}, "no such file"},
        {{"--jobs", "0", "--quick"}, "--jobs needs a number from 1 to 256"},
        {{"--jobs", "2x", "--quick"}, "--jobs needs a number"},
        {{"--quick", "--jobs"}, "--jobs needs a number"},
        {{"--jobs", "257", "--quick"}, "--jobs needs a number"},
        {{""}, "an empty path names no file or folder"},
    };
    for (const auto& c : cases) {
        auto r = scan(c.args);
        EXPECT_EQ(r.status, 2) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // Errors must be the program's own messages, never the text of a raw std::filesystem
        // exception.
        EXPECT_EQ(r.err.find("filesystem error"), std::string::npos) << r.err;
    }
    // A program folder that does not exist fails before any scan.
    auto noFolder =
        test::runProcess({kScan, "--program-folder", (dir / "none").string(), "--quick"});
    EXPECT_EQ(noFolder.status, 2);
    // A missing list is an error whose message names the file.
    std::filesystem::remove(demo / "data/lib30.dat");
    auto missing = scan({"--quick"});
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("lib30.dat"), std::string::npos) << missing.err;
}

TEST_F(Veskarscan, RootsThatMapToNoFolderAreErrors) {
    // Only a CD drive: neither the Windows folder nor any fixed drive can be found.
    test::TempDir::writeAt(demo / "product.ini", "[drives]\r\nE=" + (dir / "cd").string() +
                                                     "\r\nE.type=cdrom\r\nF=" +
                                                     (dir / "f").string() + "\r\nF.type=tape\r\n");
    for (const char* mode : {"--quick", "--full"}) {
        auto r = scan({mode});
        EXPECT_EQ(r.status, 2) << mode << r.out;
        EXPECT_NE(r.err.find("veskarscan: "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("unknown type \"tape\""), std::string::npos) << r.err;
    }
}

TEST_F(Veskarscan, OtherSpellingsOfAPathAreNormalisedOrRefused) {
    // Forward slashes, a lower-case drive with different case and ".", and a ".." step all lead to
    // the same file, which is reported under its canonical name.
    for (const char* given :
         {"C:/windows/system32/svchost32.exe", "c:\\WINDOWS\\.\\system32\\svchost32.exe",
          "C:\\temp\\..\\windows\\system32\\svchost32.exe"}) {
        auto r = scan({given});
        EXPECT_EQ(r.status, 1) << given << r.err;
        EXPECT_TRUE(r.out.starts_with(
            "C:\\windows\\system32\\svchost32.exe: Trojan.Win32.DemoAgent FOUND\n"))
            << given << r.out;
    }
    // A link is followed to where it really leads: a folder of the drive is scanned under its
    // real path, a link out of the drive is refused.
    std::filesystem::create_directory_symlink(demo / "drive_c/windows", demo / "drive_c/winlink");
    // A link that stays inside the drive is followed, and the report uses the real path, not the
    // link.
    auto inside = scan({"C:\\winlink\\system32\\svchost32.exe"});
    EXPECT_TRUE(inside.out.starts_with("C:\\windows\\system32\\svchost32.exe: ")) << inside.out;
    // The link is made before its target exists, and the target is created just after, so the scan
    // meets a real folder outside the drive.
    std::filesystem::create_directory_symlink(dir / "elsewhere", demo / "drive_c/outlink");
    std::filesystem::create_directories(dir / "elsewhere");
    auto out = scan({"C:\\outlink"});
    EXPECT_EQ(out.status, 2);
    EXPECT_NE(out.err.find("outside its drive"), std::string::npos) << out.err;
    // ".." above the drive root is refused in the same way as a link out of it.
    auto escape = scan({"C:\\..\\windows"});
    EXPECT_EQ(escape.status, 2);
    EXPECT_NE(escape.err.find("outside its drive"), std::string::npos) << escape.err;
}

TEST_F(Veskarscan, EachPathIsReportedOnce) {
    // The same file given twice, in differing case, and again through its folder must yield one
    // report line.
    auto r = scan({"C:\\windows\\system32\\svchost32.exe", "c:\\windows\\system32\\svchost32.exe",
                   "C:\\windows\\system32"});
    EXPECT_EQ(r.status, 1) << r.err;
    std::size_t count = 0;
    for (const auto& line : linesOf(r.out))
        count += line.starts_with("C:\\windows\\system32\\svchost32.exe:") ? 1 : 0;
    EXPECT_EQ(count, 1u) << r.out;
}

TEST_F(Veskarscan, OddFileNamesAreReportedInValidJson) {
    auto folder = demo / "drive_c/odd";
    std::vector<std::filesystem::path> files;
    // The names hold a backslash, bytes that are not valid UTF-8, a newline and Chinese text. Each
    // file's contents include its name, so the four files differ.
    for (const char* name : {"a\\b.exe", "\xff\xfe.exe", "line\nbreak.exe", "木马样本.exe"}) {
        files.push_back(folder / name);
        test::TempDir::writeAt(files.back(), std::string("MZ odd ") + name);
    }
    // This harmless file's Windows path, C:\odd\a\b.exe, is the same as the one the
    // backslash-named file would naively spell.
    test::TempDir::writeAt(folder / "a/b.exe", "MZ harmless");
    // --name labels the signatures made from these four files.
    Lines sign{kTool, "add-signatures", demo.string(), "--name", "Trojan.Odd"};
    for (const auto& f : files)
        sign.push_back(f.string());
    ASSERT_EQ(test::runProcess(sign).status, 0);
    auto r = scan({"--json", "C:\\odd"});
    EXPECT_EQ(r.status, 1) << r.err;
    // Python decodes stdin strictly as UTF-8 and parses every line as JSON, so any invalid byte or
    // broken line makes it fail with a nonzero status.
    auto check = test::runProcess(
        {"python3", "-c",
         "import json,sys\n"
         "rows=[json.loads(l) for l in sys.stdin.buffer.read().decode('utf-8').splitlines()]\n"
         "print(sum(1 for r in rows if r['kind']=='detection'))",
         "--"},
        r.out);
    EXPECT_EQ(check.status, 0) << check.err;
    EXPECT_EQ(check.out, "4\n") << r.out;
    // The harmless file must not appear, and the backslash-named file must not be written with the
    // harmless file's path.
    EXPECT_EQ(r.out.find("C:\\\\odd\\\\a\\\\b.exe"), std::string::npos) << "the harmless file";
}

TEST_F(Veskarscan, WarnsAboutListsLeftEmptyAndMissingValues) {
    // Without lib74, the scan still runs and finds threats but warns that a list is empty.
    std::filesystem::remove(demo / "data/lib74.dat");
    auto r = scan({"--quick"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("warning: signature list left empty"), std::string::npos) << r.err;
    // --program-folder given last, with no value, is an error.
    auto bare = test::runProcess({kScan, "--quick", "--program-folder"});
    EXPECT_EQ(bare.status, 2);
    EXPECT_NE(bare.err.find("--program-folder needs a folder"), std::string::npos) << bare.err;
}

TEST(VeskarscanWine, AFullScanOfAPrefixReportsEachFileOnce) {
    test::TempDir dir;
    auto prefix = dir / "home/tester/.wine";
    auto driveC = prefix / "drive_c";
    std::filesystem::create_directories(prefix / "dosdevices");
    for (const char* reg : {"user.reg", "system.reg"})
        std::filesystem::copy_file(std::filesystem::path(VESKAR_FIXTURES) / "wine-prefix" / reg,
                                   prefix / reg);
    // The relative target is resolved from the dosdevices folder, so c: points at the prefix's
    // drive_c.
    std::filesystem::create_directory_symlink("../drive_c", prefix / "dosdevices/c:");
    // z: points at the temp folder's root, which contains the prefix and so drive C: as well.
    std::filesystem::create_directory_symlink(dir.path(), prefix / "dosdevices/z:");
    auto trojan = driveC / "windows/system32/t.exe";
    test::TempDir::writeAt(trojan, "MZ wine trojan");
    auto pf = dir / "pf";
    ASSERT_EQ(test::runProcess({kTool, "init", pf.string()}).status, 0);
    ASSERT_EQ(test::runProcess(
                  {kTool, "add-signatures", pf.string(), "--name", "Trojan.Wine", trojan.string()})
                  .status,
              0);
    ::setenv("WINEPREFIX", prefix.c_str(), 1);
    auto countReports = [&] {
        auto r = test::runProcess({kScan, "--program-folder", pf.string(), "--full"});
        EXPECT_EQ(r.status, 1) << r.err;
        Lines found;
        for (const auto& line : linesOf(r.out))
            if (line.ends_with(" FOUND")) found.push_back(line);
        return found;
    };
    // The prefix's z: holds drive C: (as "/" does): a full scan covers C: alone.
    EXPECT_EQ(countReports(), Lines{"C:\\windows\\system32\\t.exe: Trojan.Wine FOUND"});
    // Mapped as a fixed drive on purpose, it is walked, but never into C:'s root again.
    test::TempDir::writeAt(pf / "product.ini", "[drives]\r\nC=" + driveC.string() + "\r\nZ=" +
                                                   dir.path().string() + "\r\nZ.type=fixed\r\n");
    EXPECT_EQ(countReports(), Lines{"C:\\windows\\system32\\t.exe: Trojan.Wine FOUND"});
    ::unsetenv("WINEPREFIX");
}
