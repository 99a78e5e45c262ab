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
    std::map<std::string, std::pair<std::uintmax_t, std::filesystem::file_time_type>> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
        if (e.is_regular_file()) files[e.path().string()] = {e.file_size(), e.last_write_time()};
    return files;
}

class Veskarscan : public ::testing::Test {
protected:
    void SetUp() override {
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
    EXPECT_EQ(r.status, 1) << r.err;
    Lines found;
    for (const auto& line : linesOf(r.out))
        if (line.ends_with(" FOUND") || line.ends_with(": SUSPICIOUS")) found.push_back(line);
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
    EXPECT_NE(r.out.find("Files counted: 8\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Detections: 4\n"), std::string::npos);
    EXPECT_NE(r.out.find("Suspicious files: 3\n"), std::string::npos);
    EXPECT_EQ(snapshot(demo), before) << "the scan wrote into the program folder";
}

TEST_F(Veskarscan, JsonGivesOneObjectPerLineAndTheSummaryLast) {
    auto r = scan({"--json", "--no-heuristic", "--quick"});
    EXPECT_EQ(r.status, 1);
    Lines lines = linesOf(r.out);
    ASSERT_EQ(lines.size(), 5u) << r.out;
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "{\"kind\":\"detection\",\"category\":\"木马\",\"threat\":"
                        "\"Trojan.Win32.DemoAgent\",\"path\":"
                        "\"C:\\\\windows\\\\system32\\\\svchost32.exe\"}"),
              lines.end())
        << r.out;
    EXPECT_TRUE(lines.back().starts_with(
        "{\"kind\":\"summary\",\"total\":8,\"examined\":8,\"detections\":4,\"suspicious\":0,"
        "\"seconds\":"))
        << lines.back();
}

TEST_F(Veskarscan, PathsInWindowsOrNativeForm) {
    auto clean = scan({"C:\\Program Files"});
    EXPECT_EQ(clean.status, 0) << clean.err;
    EXPECT_NE(clean.out.find("Detections: 0"), std::string::npos);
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
    };
    for (const auto& c : cases) {
        auto r = scan(c.args);
        EXPECT_EQ(r.status, 2) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    auto noFolder =
        test::runProcess({kScan, "--program-folder", (dir / "none").string(), "--quick"});
    EXPECT_EQ(noFolder.status, 2);
    std::filesystem::remove(demo / "data/lib30.dat");
    auto missing = scan({"--quick"});
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("lib30.dat"), std::string::npos) << missing.err;
}
