/*
 * Drives the scanner window model and the quarantine manager model through quarantine, restore and
 * delete, checking that no user file is lost or altered. Rig opens a model on a scan fixture, adds
 * detection rows by hand, counts copies in the quarantine folder and records in the index, and
 * builds a manager that has already loaded its list. Each test quarantines through
 * quarantineAndRemoveTicked, then checks files, the index, the history and dialogs. Many also
 * restore or delete through the manager and wait for its background job before checking.
 */
#include "FailingStream.h"
#include "ScannerModelRig.h"
#include "common/ListCipher.h"
#include "common/ListSeeds.h"
#include "scanner/QuarantineActions.h"
#include "scanner/QuarantineCodec.h"
#include "scanner/QuarantineManagerModel.h"
#include "scanner/QuarantineStore.h"
#include "scanner/ScanHistory.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>

using namespace veskar;
namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

namespace {

constexpr const char* QuarantineFolder = "C:\\ProgramData\\Veskar ZazeDaduroz\\Quarantine";

struct Rig : test::ScannerModelRig {
    // The model is opened at construction, so rows can be added right away.
    Rig() { open(); }
    void row(const std::string& path) {
        model->rows().addDetection(scanner::Detection{"Trojan.Q", path, {}});
    }
    fs::path quarantine() { return f.nativeOf(QuarantineFolder); }
    std::size_t copies() {
        std::size_t n = 0;
        std::error_code ec;
        // The error_code overload makes a missing quarantine folder count as zero copies instead
        // of throwing, and only regular files are counted.
        for (auto& e : fs::directory_iterator(quarantine(), ec))
            n += e.is_regular_file() ? 1 : 0;
        return n;
    }
    // The index is dereferenced without a check, so it must already exist when this is called.
    std::size_t records() { return scanner::readQuarantineIndex(f.programFolder())->size(); }
    std::unique_ptr<scanner::QuarantineManagerModel> manager() {
        // The quarantine folder is passed explicitly, and the list is loaded before returning, so
        // rows() is filled at once.
        auto m = std::make_unique<scanner::QuarantineManagerModel>(
            f.programFolder(), model->drives(), dialogs, QuarantineFolder);
        m->loadQuarantineList();
        return m;
    }
    void restoreAll(scanner::QuarantineManagerModel& m) {
        m.setAllTicked(true);
        m.restoreTicked();
        // restoreTicked runs as a job, so the wait lets files and dialogs settle before the
        // checks.
        m.waitForJob();
    }
};

} // namespace

TEST(QuarantineSafety, OddNamesAreQuarantinedRemovedAndRestoredByteIdentical) {
    Rig rig;
    auto root = rig.f.nativeOf("C:\\windows");
    auto harmless = rig.f.file("C:\\windows\\a\\b.exe", "MZ harmless");
    // The names cover non-ASCII text, a backslash inside one host file name, and a byte that is
    // not valid UTF-8. The backslash name's Windows form is C:\\windows\\a\\b.exe, the same as the
    // harmless file. The checks show that removal and restore act only on the quarantined file.
    const std::string names[] = {"木马样本.exe", "a\\b.exe", "x\xff.exe"};
    std::vector<std::string> contents;
    for (const auto& name : names) {
        contents.push_back("MZ trojan " + name);
        test::TempDir::writeAt(root / name, contents.back());
        // Rows carry the Windows form of each host path.
        rig.row(*rig.model->drives().toWindows(root / name));
    }
    scanner::quarantineAndRemoveTicked(*rig.model);
    EXPECT_TRUE(rig.model->rows().detections().empty());
    for (const auto& name : names)
        EXPECT_FALSE(fs::exists(root / name)) << name;
    EXPECT_EQ(test::readAll(harmless), "MZ harmless");
    // One history line is written per removed file, three in all.
    EXPECT_EQ(rig.history().size(), 3u);

    auto manager = rig.manager();
    ASSERT_EQ(manager->rows().size(), 3u);
    rig.restoreAll(*manager);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(test::readAll(root / names[i]), contents[i]) << names[i];
    EXPECT_EQ(test::readAll(harmless), "MZ harmless");
}

TEST(QuarantineSafety, AFailedRemovalLeavesNoCopyAndNoRecord) {
    Rig rig;
    rig.f.file("C:\\windows\\stuck.exe", "MZ stuck");
    // With the driver image gone, removal fails. The three clicks check that repeated failures
    // still leave no copy and no record.
    fs::remove(rig.f.programFolder() / "VeskarScan.sys"); // the driver won't start
    rig.row("C:\\windows\\stuck.exe");
    for (int click = 0; click < 3; ++click)
        scanner::quarantineAndRemoveTicked(*rig.model);
    EXPECT_EQ(rig.records(), 0u);
    EXPECT_EQ(rig.copies(), 0u);
    ASSERT_EQ(rig.model->rows().detections().size(), 1u);
    EXPECT_EQ(rig.model->rows().detections()[0].status, scanner::RowStatus::RemovalFailed);
    EXPECT_TRUE(fs::exists(rig.f.nativeOf("C:\\windows\\stuck.exe")));
    ASSERT_FALSE(rig.dialogs.shown.empty());
    EXPECT_NE(rig.dialogs.shown.back().text.find("C:\\windows\\stuck.exe"), std::string::npos);
    // No history log is created when nothing was removed.
    EXPECT_FALSE(fs::exists(rig.f.programFolder() / "his.log"));
}

TEST(QuarantineSafety, APathTheRecordWouldCutIsRefusedBeforeAnythingIsRemoved) {
    Rig rig;
    // A ';' would split the record's fields, so the action refuses this path up front. The file
    // stays, no record is written, one dialog names it, and the row is marked failed.
    rig.f.file("C:\\windows\\semi;colon.exe", "MZ semi");
    rig.row("C:\\windows\\semi;colon.exe");
    scanner::quarantineAndRemoveTicked(*rig.model);
    EXPECT_TRUE(fs::exists(rig.f.nativeOf("C:\\windows\\semi;colon.exe")));
    EXPECT_EQ(rig.records(), 0u);
    ASSERT_EQ(rig.dialogs.shown.size(), 1u);
    EXPECT_NE(rig.dialogs.shown[0].text.find("semi;colon.exe"), std::string::npos);
    EXPECT_EQ(rig.model->rows().detections()[0].status, scanner::RowStatus::RemovalFailed);
}

TEST(QuarantineSafety, ManyFilesOfOneNameNeverShareACopy) {
    Rig rig;
    // Sixty files, all named same.exe, in different folders; each needs its own copy name, or one
    // copy would overwrite another.
    const int count = 60;
    for (int i = 0; i < count; ++i) {
        std::string path = "C:\\windows\\d" + std::to_string(i) + "\\same.exe";
        rig.f.file(path, "MZ content " + std::to_string(i));
        rig.row(path);
    }
    scanner::quarantineAndRemoveTicked(*rig.model);
    EXPECT_EQ(rig.records(), static_cast<std::size_t>(count));
    EXPECT_EQ(rig.copies(), static_cast<std::size_t>(count));
    auto manager = rig.manager();
    std::set<std::string> names;
    for (const auto& row : manager->rows())
        names.insert(row.quarantinePath);
    // The copy paths are distinct across all rows, not just the number of files on disk.
    EXPECT_EQ(names.size(), static_cast<std::size_t>(count));
    rig.restoreAll(*manager);
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(
            test::readAll(rig.f.nativeOf("C:\\windows\\d" + std::to_string(i) + "\\same.exe")),
            "MZ content " + std::to_string(i));
}

TEST(QuarantineSafety, TakenNameFormsFallBackToANumberedName) {
    SpecialFolderList folders = BuildSpecialFolderList({});
    std::set<std::string> taken;
    // claimAfter(free) returns a claim function that refuses the first free distinct names it is
    // offered and stores them as taken. After that it accepts a name only if it was not already
    // taken.
    auto claimAfter = [&](std::size_t free) {
        return [&, free](const std::string& name) {
            if (taken.size() < free) {
                taken.insert(name);
                return false;
            }
            return taken.insert(name).second;
        };
    };
    // With the first five candidate names refused, the accepted name is a numbered one ending in
    // "_3.bak".
    auto name = scanner::MakeQuarantinePath("C:\\x\\a.exe", folders, "2026-12-13", claimAfter(5));
    ASSERT_TRUE(name);
    EXPECT_TRUE(name->ends_with("_3.bak")) << *name;
    // A claim that never succeeds makes MakeQuarantinePath return an empty result.
    auto none = scanner::MakeQuarantinePath("C:\\x\\a.exe", folders, "2026-12-13",
                                            [](const std::string&) { return false; });
    EXPECT_FALSE(none);
}

TEST(QuarantineSafety, RestoreChecksTheCopyAndLeavesOtherFilesAlone) {
    Rig rig;
    rig.f.file("C:\\windows\\one.exe", "MZ one");
    rig.f.file("C:\\windows\\two.exe", "MZ two, longer");
    rig.row("C:\\windows\\one.exe");
    rig.row("C:\\windows\\two.exe");
    scanner::quarantineAndRemoveTicked(*rig.model);
    auto manager = rig.manager();
    ASSERT_EQ(manager->rows().size(), 2u);
    // The copy of one.exe now holds two.exe's bytes, as an overwrite would leave it.
    fs::copy_file(rig.f.nativeOf(manager->rows()[1].quarantinePath),
                  rig.f.nativeOf(manager->rows()[0].quarantinePath),
                  fs::copy_options::overwrite_existing);
    // A user file sits next to two.exe with a .part suffix, and the restore must leave it as it
    // is.
    auto userPart = rig.f.file("C:\\windows\\two.exe.part", "the user's own file");
    rig.dialogs.shown.clear();
    // one.exe's copy no longer matches its record, so it is not restored; two.exe is.
    rig.restoreAll(*manager);
    EXPECT_FALSE(fs::exists(rig.f.nativeOf("C:\\windows\\one.exe")));
    EXPECT_EQ(test::readAll(rig.f.nativeOf("C:\\windows\\two.exe")), "MZ two, longer");
    EXPECT_EQ(test::readAll(userPart), "the user's own file");
    // Two dialogs appear in order: the count of restored files, then one naming the file that
    // could not be restored.
    ASSERT_EQ(rig.dialogs.shown.size(), 2u);
    EXPECT_EQ(rig.dialogs.shown[0].text, "已经还原了 1 个文件。");
    EXPECT_NE(rig.dialogs.shown[1].text.find("C:\\windows\\one.exe"), std::string::npos);
}

TEST(QuarantineSafety, ARecordLeavingTheDriveIsNeitherRestoredNorDeleted) {
    Rig rig;
    rig.f.file("C:\\windows\\x.exe", "MZ x");
    rig.row("C:\\windows\\x.exe");
    scanner::quarantineAndRemoveTicked(*rig.model);
    auto outside = rig.f.drive().parent_path() / "outside.txt";
    test::TempDir::writeAt(outside, "outside");
    // Two hand-made records are appended. The first has an original path that climbs out of the
    // drive with ..\\.. but points at x.exe's real copy. The second has a copy path that climbs
    // out. Rows 1 and 2 are these records, after x.exe at row 0.
    auto index = *scanner::readQuarantineIndex(rig.f.programFolder());
    auto copy = std::string(QuarantineFolder) + "\\x.exe.Veskar";
    index.push_back(
        EncodeLine("C:\\windows\\..\\..\\outside.txt;2026-12-13;T;" + copy, QuarantineSeed));
    index.push_back(EncodeLine("C:\\a.exe;2026-12-13;T;C:\\..\\outside.txt", QuarantineSeed));
    ASSERT_TRUE(scanner::writeQuarantineIndex(rig.f.programFolder(), index));
    auto manager = rig.manager();
    ASSERT_EQ(manager->rows().size(), 3u);
    manager->rows().setChecked(1, true);
    // Restoring row 1 must not write over outside.txt.
    manager->restoreTicked();
    manager->waitForJob();
    EXPECT_EQ(test::readAll(outside), "outside");
    manager->rows().setChecked(1, false);
    manager->rows().setChecked(2, true);
    // Deleting row 2 must not remove outside.txt, and the last dialog names the refused copy path.
    manager->deleteTicked();
    manager->waitForJob();
    EXPECT_EQ(test::readAll(outside), "outside");
    ASSERT_FALSE(rig.dialogs.shown.empty());
    EXPECT_NE(rig.dialogs.shown.back().text.find("C:\\..\\outside.txt"), std::string::npos);
}

TEST(QuarantineSafety, LeftoversOfACrashAreCleanedOrShown) {
    Rig rig;
    rig.f.file("C:\\windows\\x.exe", "MZ x");
    rig.row("C:\\windows\\x.exe");
    scanner::quarantineAndRemoveTicked(*rig.model);
    // What a kill leaves: temporaries of the index, his.log and a copy, and a copy whose
    // record was never written.
    auto pf = rig.f.programFolder();
    // The temporaries are dot-prefixed names with a random suffix, and reopening the model must
    // delete them.
    for (const char* name : {".Quarantine.dat.a1b2c3", ".his.log.Zz9yX8"})
        test::TempDir::writeAt(pf / name, "half");
    auto q = rig.quarantine();
    test::TempDir::writeAt(q / ".y.exe.Veskar.Ab12Cd", "half");
    std::ostringstream packed;
    std::istringstream whole("MZ whole copy");
    // The stream is really compressed, so the unrecorded copy is in the quarantine's format.
    ASSERT_TRUE(scanner::CompressStream(whole, packed));
    test::TempDir::writeAt(q / "y.exe.Veskar", packed.str());
    test::TempDir::writeAt(q / "notes.txt", "not ours to remove");
    // A file of a copy's name that is not in the quarantine's format is the user's own.
    test::TempDir::writeAt(q / "letter.bak", "the user's own backup");

    // Resetting and reopening the model runs the startup cleanup.
    rig.model.reset();
    rig.open();
    EXPECT_FALSE(fs::exists(pf / ".Quarantine.dat.a1b2c3"));
    EXPECT_FALSE(fs::exists(pf / ".his.log.Zz9yX8"));
    EXPECT_FALSE(fs::exists(q / ".y.exe.Veskar.Ab12Cd"));
    EXPECT_TRUE(fs::exists(q / "notes.txt"));
    auto manager = rig.manager();
    // There are two rows: x.exe's record, and the unrecorded copy with a label of its own and its
    // Windows path.
    ASSERT_EQ(manager->rows().size(), 2u);
    EXPECT_EQ(manager->rows()[1].threatName, "未登记的隔离文件");
    EXPECT_EQ(manager->rows()[1].quarantinePath, std::string(QuarantineFolder) + "\\y.exe.Veskar");
    manager->rows().setChecked(1, true);
    // Deleting the unrecorded row removes its file. The index still holds only x.exe's record, and
    // letter.bak stays.
    manager->deleteTicked();
    manager->waitForJob();
    EXPECT_FALSE(fs::exists(q / "y.exe.Veskar"));
    EXPECT_TRUE(fs::exists(q / "letter.bak"));
    EXPECT_EQ(rig.records(), 1u);
    EXPECT_EQ(manager->rows().size(), 1u);
}

TEST(QuarantineSafety, OneJobAtATime) {
    Rig rig;
    for (int i = 0; i < 20; ++i) {
        std::string path = "C:\\windows\\j" + std::to_string(i) + ".exe";
        rig.f.file(path, std::string(200000, static_cast<char>('a' + i)));
        rig.row(path);
    }
    scanner::quarantineAndRemoveTicked(*rig.model);
    auto manager = rig.manager();
    manager->setAllTicked(true);
    manager->restoreTicked();
    // A delete asked for while the restore runs does nothing: the rows stay whole.
    manager->deleteTicked();
    // The delete and this reload are issued before waitForJob. Reloading still yields all 20 rows.
    manager->loadQuarantineList();
    EXPECT_EQ(manager->rows().size(), 20u);
    manager->waitForJob();
    EXPECT_FALSE(manager->busy());
    // All 20 records remain, so the delete did nothing; a restore keeps records.
    EXPECT_EQ(rig.records(), 20u);
    ASSERT_FALSE(rig.dialogs.shown.empty());
    EXPECT_EQ(rig.dialogs.shown.back().text, "已经还原了 20 个文件。");
}

TEST(QuarantineSafety, ACopyOntoAFullDiskFailsAndSaysSo) {
    // 200000 bytes come from a multiply-and-shift of each index, giving a fixed but varied
    // pattern; whole is their full compressed form.
    std::string original(200000, 'x');
    for (std::size_t i = 0; i < original.size(); ++i)
        original[i] = static_cast<char>((i * 2654435761u) >> 13);
    std::string whole;
    {
        std::istringstream in(original);
        std::ostringstream out;
        ASSERT_TRUE(scanner::CompressStream(in, out));
        whole = out.str();
    }
    // Each room is below the packed size, from none up to one byte short. Both directions must
    // report the failure: CompressStream returns false and DecompressStream returns a negative
    // value.
    for (std::size_t room :
         {std::size_t{0}, std::size_t{1}, std::size_t{100}, whole.size() / 2, whole.size() - 1}) {
        std::istringstream in(original);
        test::FailingStream disk(room);
        EXPECT_FALSE(scanner::CompressStream(in, disk)) << room;
        std::istringstream packed(whole);
        test::FailingStream target(room);
        EXPECT_LT(scanner::DecompressStream(packed, target), 0) << room;
    }
    std::istringstream in(original);
    // With exactly the packed size as room, compression succeeds and writes the same bytes as
    // before, so its output is deterministic.
    test::FailingStream roomy(whole.size());
    EXPECT_TRUE(scanner::CompressStream(in, roomy));
    EXPECT_EQ(roomy.written(), whole);
}
