/*
 * Runs the scanner and quarantine command-line programs against a demo program folder and checks
 * their exit codes, output lines and effects on the demo drive. Demo builds the folder with the
 * data tool and offers scan and quarantine helpers that put the program folder option first. The
 * tests quarantine or remove detections, then list, restore and delete through the command. They
 * also compare a restore by command with one done through QuarantineManagerModel, and check
 * exclusions, log appending and a failing action.
 */
#include "Process.h"
#include "TempDir.h"
#include "common/ProductSettings.h"
#include "scanner/QuarantineManagerModel.h"
#include "scanner/QuarantineStore.h"

#include "common/TextFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

using namespace veskar;
using Lines = std::vector<std::string>;
namespace fs = std::filesystem;

namespace {

const std::string kTool = VESKAR_DATA_TOOL;
const std::string kScan = VESKARSCAN;
const std::string kQuarantine = VESKAR_QUARANTINE;

Lines sorted(Lines lines) {
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Every file below a folder with its bytes, paths relative to it.
std::map<std::string, std::string> contents(const fs::path& folder) {
    std::map<std::string, std::string> files;
    // Keys are paths relative to the folder, so two drives in different places compare equal when
    // their files match.
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file())
            files[fs::relative(e.path(), folder).string()] = test::readAll(e.path());
    return files;
}

struct SilentDialogs : platform::Dialogs {
    Lines shown;
    // Records each message's text and answers no to every yes/no question.
    void showMessage(const std::string&, const std::string& text, platform::DialogIcon) override {
        shown.push_back(text);
    }
    bool askYesNo(const std::string&, const std::string&, platform::DialogIcon) override {
        return false;
    }
};

struct Demo {
    Demo() {
        // The data tool's demo command lays out the program folder with a drive_c inside it. A
        // failure is only reported, so later steps still run.
        auto made = test::runProcess({kTool, "demo", folder.string()});
        EXPECT_EQ(made.status, 0) << made.err;
    }
    test::ProcessResult scan(Lines args) {
        Lines argv{kScan, "--program-folder", folder.string()};
        argv.insert(argv.end(), args.begin(), args.end());
        return test::runProcess(argv);
    }
    test::ProcessResult quarantine(Lines args) {
        Lines argv{kQuarantine, "--program-folder", folder.string()};
        argv.insert(argv.end(), args.begin(), args.end());
        return test::runProcess(argv);
    }
    fs::path drive() const { return folder / "drive_c"; }
    test::TempDir dir;
    fs::path folder = dir / "demo";
};

// The four demo files the quick scan detects, in sorted order to match sorted().
const Lines kDetections{
    "C:\\windows\\Temp\\adpopup.exe",
    "C:\\windows\\system32\\drivers\\kbdhook.sys",
    "C:\\windows\\system32\\svchost32.exe",
    "C:\\windows\\system32\\wormdrop.exe",
};

} // namespace

TEST(ScanActions, QuarantineRemovesEachDetectionAndTheCommandListsRestoresAndDeletes) {
    Demo demo;
    std::string trojan = test::readAll(demo.drive() / "windows/system32/svchost32.exe");
    auto r = demo.scan({"--quick", "--quarantine", "--infected"});
    // A scan that quarantined detections exits with 1.
    EXPECT_EQ(r.status, 1) << r.err;
    Lines done;
    for (const auto& line : splitLines(r.out))
        if (line.ends_with(": Quarantined")) done.push_back(line.substr(0, line.size() - 13));
    EXPECT_EQ(sorted(done), kDetections) << r.out;
    EXPECT_EQ(r.out.find("SCAN SUMMARY"), std::string::npos) << "--infected prints no summary";
    EXPECT_FALSE(fs::exists(demo.drive() / "windows/system32/svchost32.exe"));
    // One history line is written per quarantined file.
    EXPECT_EQ(splitLines(test::readAll(demo.folder / "his.log")).size(), 4u);

    auto list = demo.quarantine({"list"});
    ASSERT_EQ(list.status, 0) << list.err;
    Lines rows = splitLines(list.out);
    ASSERT_EQ(rows.size(), 4u) << list.out;
    std::string id;
    for (const auto& row : rows)
        if (row.ends_with("\\svchost32.exe")) {
            // Each list row begins with its id followed by a tab.
            id = row.substr(0, row.find('\t'));
            EXPECT_NE(row.find("Trojan.Win32.DemoAgent"), std::string::npos) << row;
        }
    ASSERT_FALSE(id.empty()) << list.out;
    auto restored = demo.quarantine({"restore", id});
    EXPECT_EQ(restored.status, 0) << restored.err;
    EXPECT_EQ(test::readAll(demo.drive() / "windows/system32/svchost32.exe"), trojan);

    // Restore leaves the record, so all four ids still exist, and deleting them empties the list.
    auto deleted = demo.quarantine({"delete", "1", "2", "3", "4"});
    EXPECT_EQ(deleted.status, 0) << deleted.err;
    EXPECT_EQ(demo.quarantine({"list"}).out, "");
    // Exit status 2 is expected for a restore with no id, an id no longer listed, a non-numeric id
    // and an unknown command.
    for (Lines bad : {Lines{"restore"}, Lines{"restore", "1"}, Lines{"delete", "x"}, Lines{"move"}})
        EXPECT_EQ(demo.quarantine(bad).status, 2) << bad[0];
}

// The command and the manager window's model restore the same row to the same state.
TEST(ScanActions, RestoreByCommandAndByManagerModelAgree) {
    Demo byCommand, byModel;
    for (Demo* demo : {&byCommand, &byModel}) {
        auto scanned = demo->scan({"--quick", "--quarantine"});
        ASSERT_EQ(scanned.status, 1) << scanned.out << scanned.err;
    }
    // Command ids start at 1, so id 2 is the row the model ticks at index 1.
    ASSERT_EQ(byCommand.quarantine({"restore", "2"}).status, 0);

    ProductSettings settings = ProductSettings::load(byModel.folder);
    platform::DriveMap drives = settings.drives();
    SilentDialogs dialogs;
    scanner::QuarantineManagerModel manager(byModel.folder, drives, dialogs,
                                            scanner::quarantineFolder(settings.specialFolders()));
    manager.loadQuarantineList();
    ASSERT_EQ(manager.rows().size(), 4u);
    manager.rows().setChecked(1, true);
    manager.restoreTicked();
    manager.waitForJob();
    EXPECT_EQ(dialogs.shown, Lines{"已经还原了 1 个文件。"});

    // Both drives and both indexes must match byte for byte.
    EXPECT_EQ(contents(byCommand.drive()), contents(byModel.drive()));
    EXPECT_EQ(test::readAll(byCommand.folder / "Quarantine.dat"),
              test::readAll(byModel.folder / "Quarantine.dat"));
}

TEST(ScanActions, RemoveSkipsExcludedPathsAndAppendsTheReportToTheLog) {
    Demo demo;
    auto log = demo.dir / "scan.log";
    test::TempDir::writeAt(log, "earlier run\n");
    // The first exclusion uses forward slashes and different case, yet it still covers the drivers
    // folder. The second is a wildcard on the file name.
    auto r = demo.scan({"--quick", "--remove", "--exclude", "c:/WINDOWS/system32/drivers",
                        "--exclude", "*\\wormdrop.???", "--log", log.string()});
    EXPECT_EQ(r.status, 1) << r.err;
    Lines removed;
    for (const auto& line : splitLines(r.out)) {
        EXPECT_EQ(line.find("kbdhook"), std::string::npos) << "excluded: " << line;
        EXPECT_EQ(line.find("wormdrop"), std::string::npos) << "excluded: " << line;
        // ": Removed" is 9 characters, so substr keeps just the path.
        if (line.ends_with(": Removed")) removed.push_back(line.substr(0, line.size() - 9));
    }
    EXPECT_EQ(sorted(removed), (Lines{kDetections[0], kDetections[2]})) << r.out;
    EXPECT_TRUE(fs::exists(demo.drive() / "windows/system32/drivers/kbdhook.sys"));
    EXPECT_TRUE(fs::exists(demo.drive() / "windows/system32/wormdrop.exe"));
    EXPECT_FALSE(fs::exists(demo.drive() / "windows/Temp/adpopup.exe"));
    EXPECT_NE(r.out.find("SCAN SUMMARY"), std::string::npos);
    // The log keeps its earlier content and gets the whole printed report appended.
    EXPECT_EQ(test::readAll(log), "earlier run\n" + r.out);
}

TEST(ScanActions, AFileTheActionCannotHandleExitsWithThree) {
    Demo demo;
    // Found by its digest; a path with ";" can't be recorded in the quarantine index.
    auto odd = demo.drive() / "windows/system32/odd;name.exe";
    fs::copy_file(demo.drive() / "windows/system32/svchost32.exe", odd);
    // An action that fails gives exit status 3. The JSON action line reports the failure, the file
    // stays and nothing is recorded.
    auto r = demo.scan({odd.string(), "--quarantine", "--json"});
    EXPECT_EQ(r.status, 3) << r.out << r.err;
    EXPECT_NE(
        r.out.find("{\"kind\":\"action\",\"path\":\"C:\\\\windows\\\\system32\\\\odd;name.exe\","
                   "\"result\":\"action failed\"}"),
        std::string::npos)
        << r.out;
    EXPECT_TRUE(fs::exists(odd));
    EXPECT_EQ(demo.quarantine({"list"}).out, "");
}
