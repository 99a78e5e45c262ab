/*
 * Drives the snapshot tab of the console model through an inspection rig. A snapshot is a file of
 * per-file digest entries under lib, and a check walks the chosen scope and lists each file whose
 * entry the snapshot lacks. The tests follow create, change files, check, then append the ticked
 * rows. They also cover the questions asked before creating, fallback entries for files that can't
 * be opened, damaged snapshot files, reporting and locating rows, and stopping a running check.
 * Creating and checking run as background jobs, so each test calls waitForJob before it reads
 * rows, labels or dialogs.
 */
#include "InspectionRig.h"
#include "common/ProfileFile.h"
#include "common/TextFile.h"
#include "console/SnapshotWalk.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace veskar;
using namespace veskar::console;
namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

namespace {

// Each helper blocks until the model's job ends, so a caller can read rows and labels right after
// it returns.
struct SnapshotRig : test::InspectionRig {
    // Bound once when the rig is built, to the snapshot part of the model that the base rig holds.
    SnapshotModel& snap = model->snapshot();
    // This is the Windows-form path of the "W" folder. Tests build file names by appending
    // backslash parts to it and turn them back into real paths with native().
    std::string windows = folderOf("W");

    void create() {
        // Creating only asks when a snapshot already exists, so the queued Yes is used only on a
        // re-creation. A first creation leaves it unasked for.
        dialogs.answers.push_back(true); // "重新创建?" when one exists
        snap.createSnapshot();
        snap.waitForJob();
    }
    // Sets the scope and the executables-only filter, then starts a check through toggleCheck and
    // waits for it. Every row must come back ticked. The paths are sorted so that comparisons
    // don't depend on the order of the walk.
    Lines check(SnapshotScope scope, bool executablesOnly) {
        snap.scope = scope;
        snap.setExecutablesOnly(executablesOnly);
        snap.toggleCheck();
        snap.waitForJob();
        Lines listed;
        for (const auto& row : snap.rows()) {
            EXPECT_TRUE(row.checked) << row.path;
            listed.push_back(row.path);
        }
        std::sort(listed.begin(), listed.end());
        return listed;
    }
    fs::path snapshotFile() const { return folder / "lib/LibExt38.db"; }
};

} // namespace

// Two files with equal bytes share an entry, and a third with other bytes gets a different one, so
// the entry follows content, not name. A path that can't be read gives the fallback entry instead
// of an error.
TEST(Snapshot, EntryIs24HexCharactersOfTheReducedDigest) {
    test::TempDir dir;
    auto a = dir.write("a", "MZ same");
    auto b = dir.write("b", "MZ same");
    auto c = dir.write("c", "MZ other");
    std::string entry = SnapshotEntryOf(a);
    EXPECT_EQ(entry.size(), 24u);
    EXPECT_EQ(entry.find_first_not_of("0123456789ABCDEFabcdef"), std::string::npos);
    EXPECT_EQ(entry, SnapshotEntryOf(b));
    EXPECT_NE(entry, SnapshotEntryOf(c));
    EXPECT_EQ(SnapshotEntryOf(dir / "missing"), fallbackSnapshotEntry());
}

TEST(Snapshot, CreateCheckAndAppend) {
    SnapshotRig rig;
    const std::string& w = rig.windows;
    rig.put(w + "\\a.exe", "MZ first");
    rig.put(w + "\\notes.txt", "plain text");
    rig.put(w + "\\sub\\deep\\c.exe", "MZ deep");
    rig.put("C:\\root.txt", "at the drive's root");
    rig.snap.scope = SnapshotScope::Windows; // a creation covers the drive whatever is chosen
    // Under "已经完成!" the window already shows the end: no progress, the new date.
    bool endShownFirst = false;
    // Each call overwrites the flag, so it ends true only if the last state change came before any
    // dialog. At that point creation must already be over and the label must already hold the
    // fixed clock's date.
    rig.snap.stateChanged = [&] {
        endShownFirst =
            rig.dialogs.shown.empty() && !rig.snap.creating() && rig.snap.dateLabel == "2026-12-13";
    };
    // A temporary of a write killed in an earlier run goes with the next write.
    test::TempDir::writeAt(rig.folder / "lib/.LibExt38.db.k1ll3d", "cut off");
    // createSnapshot returns while the job still runs, so creating() is true until waitForJob
    // returns.
    rig.snap.createSnapshot();
    EXPECT_TRUE(rig.snap.creating());
    rig.snap.waitForJob();
    EXPECT_TRUE(endShownFirst);
    // The stale temporary beside the snapshot file is gone once the new snapshot has been written.
    EXPECT_FALSE(fs::exists(rig.folder / "lib/.LibExt38.db.k1ll3d"));
    ASSERT_TRUE(fs::exists(rig.snapshotFile()));
    EXPECT_EQ(rig.dialogs.shown.back().text, "已经完成!");
    EXPECT_EQ(rig.snap.dateLabel, "2026-12-13");
    // The snapshot date is also kept in up.ini, under section Ver and key Snapshot.
    EXPECT_EQ(readProfileString(rig.folder / "up.ini", "Ver", "Snapshot", ""), "2026-12-13");
    std::string bytes = test::readAll(rig.snapshotFile());
    // Every entry line, including the last, ends in CR LF.
    EXPECT_TRUE(bytes.ends_with("\r\n"));

    rig.put(w + "\\a.exe", "MZ changed");                   // changed
    rig.put(w + "\\copy.txt", "plain text");                // a copy: same content
    fs::remove(rig.native(w + "\\sub\\deep\\c.exe"));       // deleted: never reported
    rig.put(w + "\\sub\\new.exe", "MZ new");                // new, in a subfolder
    rig.put(w + "\\new.txt", "new text");                   // new, not an executable
    rig.put("C:\\root.txt", "changed at the drive's root"); // outside the Windows folder

    // copy.txt has the same bytes as notes.txt, so its entry is already in the snapshot and it is
    // not listed. The deleted c.exe is never looked for. That leaves the changed a.exe and the two
    // new files.
    EXPECT_EQ(rig.check(SnapshotScope::Windows, false),
              (Lines{w + "\\a.exe", w + "\\new.txt", w + "\\sub\\new.exe"}));
    EXPECT_EQ(rig.snap.checkPathLabel, "已经完成检测,发现 3 个文件被修改或者新生成的.");
    // With the executables-only filter, new.txt drops out because its bytes are plain text. Both
    // remaining files start with MZ.
    EXPECT_EQ(rig.check(SnapshotScope::Windows, true),
              (Lines{w + "\\a.exe", w + "\\sub\\new.exe"}));
    // Only the system-drive scope walks past the Windows folder and reaches root.txt.
    Lines whole = rig.check(SnapshotScope::SystemDrive, false);
    EXPECT_NE(std::find(whole.begin(), whole.end(), "C:\\root.txt"), whole.end());

    // Appending the ticked rows: a later check no longer lists them; the date stays.
    rig.check(SnapshotScope::Windows, false);
    // Unticking row 1 keeps one row's entry out of the append. The check that follows shows that
    // the unticked row is new.txt.
    rig.snap.rows().setChecked(1, false); // new.txt stays out
    rig.snap.appendTicked();
    EXPECT_EQ(rig.dialogs.shown.back().text, "已经追加到原来快照。");
    // Appending writes entries only; the rows stay on the list.
    EXPECT_EQ(rig.snap.rows().size(), 3u) << "the list is left as it was";
    // Only the unticked file is still unknown to the snapshot.
    EXPECT_EQ(rig.check(SnapshotScope::Windows, false), (Lines{w + "\\new.txt"}));
    // The appended entries don't count as a new snapshot, so the recorded date stays the same.
    EXPECT_EQ(readProfileString(rig.folder / "up.ini", "Ver", "Snapshot", ""), "2026-12-13");
}

TEST(Snapshot, QuestionsBeforeCreating) {
    SnapshotRig rig;
    rig.put(rig.windows + "\\a.exe", "MZ");
    rig.snap.toggleCheck(); // no snapshot: asks; No changes nothing
    EXPECT_EQ(rig.dialogs.shown.back().text, "原来还没创建过快照，是否现在就创建?");
    EXPECT_FALSE(rig.snap.creating());
    EXPECT_FALSE(fs::exists(rig.snapshotFile()));

    // The first toggleCheck was answered No. This one is answered Yes and creates at once, which
    // makes three dialogs: two questions and the completion message.
    rig.dialogs.answers = {true}; // Yes creates without a second question
    rig.snap.toggleCheck();
    rig.snap.waitForJob();
    ASSERT_EQ(rig.dialogs.shown.size(), 3u);
    EXPECT_EQ(rig.dialogs.shown[2].text, "已经完成!");

    std::string before = test::readAll(rig.snapshotFile());
    rig.put(rig.windows + "\\b.exe", "MZ b");
    rig.dialogs.answers = {false}; // re-creating asks; No leaves file and date alone
    rig.snap.createSnapshot();
    EXPECT_EQ(rig.dialogs.shown.back().text, "原来已经创建过快照，是否重新创建?");
    EXPECT_FALSE(rig.snap.creating());
    // The file keeps its bytes, even though b.exe was added before the refused re-creation.
    EXPECT_EQ(test::readAll(rig.snapshotFile()), before);
}

TEST(Snapshot, UnreadableAndOddEntriesAreJudgedOnTheFallback) {
    SnapshotRig rig;
    const std::string& w = rig.windows;
    rig.put(w + "\\a.exe", "MZ");
    rig.create();
    // Entries a walk never opens: a FIFO, a dangling link, a link loop, a link to a file.
    fs::path folder = rig.native(w);
    // mkfifo is checked because the listing below expects the pipe to exist.
    ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
    fs::create_symlink(folder / "nowhere", folder / "dangling");
    fs::create_directory_symlink(folder, folder / "loop");
    fs::create_symlink(folder / "a.exe", folder / "link.exe");
    rig.put(w + "\\M", "M"); // shorter than two bytes: not an executable
    // Against a snapshot taken before they existed, every odd entry and M are new, so all are
    // listed. None counts as an executable, so the filtered check below comes back empty.
    Lines all = rig.check(SnapshotScope::Windows, false);
    EXPECT_EQ(all,
              (Lines{w + "\\M", w + "\\dangling", w + "\\link.exe", w + "\\loop", w + "\\pipe"}));
    EXPECT_TRUE(rig.check(SnapshotScope::Windows, true).empty());

    rig.create(); // now the snapshot holds the fallback entry: those are no longer listed
    EXPECT_EQ(rig.check(SnapshotScope::Windows, false), Lines{});
    if (::geteuid() != 0) { // root reads any file
        auto locked = rig.put(w + "\\locked.exe", "MZ locked");
        // With no permissions the file can't be read, so it gets the fallback entry that the
        // snapshot now holds. It is listed under neither filter.
        fs::permissions(locked, fs::perms::none);
        EXPECT_EQ(rig.check(SnapshotScope::Windows, false), Lines{});
        EXPECT_EQ(rig.check(SnapshotScope::Windows, true), Lines{});
    }
}

TEST(Snapshot, DamagedSnapshotFileIsOnlyEntries) {
    SnapshotRig rig;
    rig.put(rig.windows + "\\a.exe", "MZ");
    test::TempDir::writeAt(rig.snapshotFile(),
                           std::string("short\r\n\xff\xfe\r\n\r\n", 11) +
                               SnapshotEntryOf(rig.native(rig.windows + "\\a.exe")).substr(0, 23));
    EXPECT_EQ(rig.check(SnapshotScope::Windows, false), (Lines{rig.windows + "\\a.exe"}));
    // Entries compare without regard to case.
    std::string lower = SnapshotEntryOf(rig.native(rig.windows + "\\a.exe"));
    for (auto& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // An all-lowercase copy of the entry still matches, so a.exe is no longer listed.
    test::TempDir::writeAt(rig.snapshotFile(), lower + "\r\n");
    EXPECT_EQ(rig.check(SnapshotScope::Windows, false), Lines{});
}

TEST(Snapshot, AppendWithoutTickedRows) {
    SnapshotRig rig;
    rig.snap.appendTicked(); // no snapshot, nothing ticked: nothing written, nothing shown
    EXPECT_FALSE(fs::exists(rig.snapshotFile()));
    EXPECT_TRUE(rig.dialogs.shown.empty());
    // Two equal lines: an append with nothing ticked rewrites the file byte for byte, duplicate
    // included, and still shows the message.
    test::TempDir::writeAt(rig.snapshotFile(), "AB\r\nAB\r\n");
    rig.snap.appendTicked(); // rewritten unchanged, and said so
    EXPECT_EQ(test::readAll(rig.snapshotFile()), "AB\r\nAB\r\n");
    EXPECT_EQ(rig.dialogs.shown.back().text, "已经追加到原来快照。");
}

TEST(Snapshot, ReportLocateAndProperties) {
    SnapshotRig rig;
    rig.snap.reportTicked(); // an empty list does nothing
    EXPECT_TRUE(rig.launcher.started.empty());
    rig.put(rig.windows + "\\a.exe", "MZ a");
    rig.put(rig.windows + "\\b.exe", "MZ b");
    // An entry of two characters can match no 24-character entry, so both files are listed.
    test::TempDir::writeAt(rig.snapshotFile(), "00\r\n");
    rig.check(SnapshotScope::Windows, true);
    ASSERT_EQ(rig.snap.rows().size(), 2u);
    rig.snap.setAllTicked(false);
    rig.snap.reportTicked(); // items but none ticked: an empty SF.txt, the uploader all the same
    EXPECT_EQ(test::readAll(rig.folder / "SF.txt"), "");
    ASSERT_EQ(rig.launcher.started.size(), 1u);
    // The uploader in the program folder is started with the single argument ok. It starts even
    // when SF.txt is empty.
    EXPECT_EQ(rig.launcher.started[0].program, rig.folder / "VeskarSubmit");
    EXPECT_EQ(rig.launcher.started[0].arguments, Lines{"ok"});
    rig.snap.rows().setChecked(1, true);
    rig.snap.reportTicked();
    // SF.txt holds the path of each ticked row, each followed by CR LF.
    EXPECT_EQ(test::readAll(rig.folder / "SF.txt"), rig.snap.rows()[1].path + "\r\n");

    rig.snap.locate(std::nullopt); // nothing selected: nothing happens
    rig.snap.showProperties(std::nullopt);
    EXPECT_TRUE(rig.launcher.revealed.empty());
    EXPECT_TRUE(rig.launcher.properties.empty());
    rig.snap.locate(0);
    rig.snap.showProperties(1);
    // Both actions pass the row's Windows path converted to the native file it names.
    EXPECT_EQ(rig.launcher.revealed, std::vector<fs::path>{rig.native(rig.snap.rows()[0].path)});
    EXPECT_EQ(rig.launcher.properties, std::vector<fs::path>{rig.native(rig.snap.rows()[1].path)});
    rig.snap.clearList();
    // clearList empties the rows outright.
    EXPECT_TRUE(rig.snap.rows().empty());
}

TEST(Snapshot, StoppedCheckShowsWhatItFound) {
    SnapshotRig rig;
    // Four hundred files give the walk a body of work. The test relies only on the job still
    // running right after toggleCheck.
    for (int i = 0; i < 400; ++i)
        rig.put(rig.windows + "\\f" + std::to_string(i) + ".exe", "MZ" + std::to_string(i));
    test::TempDir::writeAt(rig.snapshotFile(), "00\r\n");
    rig.snap.scope = SnapshotScope::Windows;
    rig.snap.toggleCheck();
    EXPECT_TRUE(rig.snap.checkRunning());
    // A toggleCheck while the job runs stops it. The rows found so far stay, so there are at most
    // 400 of them.
    rig.snap.toggleCheck(); // "停止检测"
    rig.snap.waitForJob();
    EXPECT_FALSE(rig.snap.checkRunning());
    EXPECT_LE(rig.snap.rows().size(), 400u);
    // The label counts exactly the rows that were kept, not the files in the folder.
    EXPECT_EQ(rig.snap.checkPathLabel, "已经完成检测,发现 " +
                                           std::to_string(rig.snap.rows().size()) +
                                           " 个文件被修改或者新生成的.");
}
