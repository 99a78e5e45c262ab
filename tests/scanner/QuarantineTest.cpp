/*
 * Covers the quarantine codec, the scanner window's quarantine-and-remove action, the quarantine
 * manager model and the custom folder dialog's list files. QuarantineRig adds detection rows by
 * hand and reads the index back decoded, so records can be compared field by field. The quarantine
 * tests run the action on a fixture drive and check removed files, records, copy names, history
 * lines and dialogs. The manager tests load those records, restore and delete ticked rows, and
 * wait for each job. The last test writes folder lists through CustomFolderDialogModel and reads
 * path1.ls and path.ls back.
 */
#include "Process.h"
#include "ScannerModelRig.h"
#include "common/CustomFolderDialogModel.h"
#include "common/ListCipher.h"
#include "common/ListSeeds.h"
#include "common/SplitFields.h"
#include "scanner/QuarantineActions.h"
#include "scanner/QuarantineCodec.h"
#include "scanner/QuarantineManagerModel.h"
#include "scanner/QuarantineStore.h"
#include "scanner/ScanHistory.h"
#include "scanner/ScannerWindowModel.h"

#include <gtest/gtest.h>

#include <random>
#include <regex>

using namespace veskar;
using Lines = std::vector<std::string>;

namespace {

std::string randomBytes(std::size_t size) {
    // A fixed seed makes the bytes repeat across runs, so a failing size can be reproduced. Each
    // call restarts the generator, so shorter results are prefixes of longer ones.
    std::mt19937 random(7);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random());
    return bytes;
}

// A scanner window model with rows added by hand, for the quarantine flow.
struct QuarantineRig : test::ScannerModelRig {
    void row(const std::string& path, const std::string& threat = "Trojan.Q") {
        model->rows().addDetection(scanner::Detection{threat, path, {}});
    }
    Lines records() {
        Lines plain;
        auto index = scanner::readQuarantineIndex(f.programFolder());
        // The index is dereferenced without a check, so it must exist; each line is decoded with
        // the quarantine seed.
        for (const auto& line : *index)
            plain.push_back(DecodeLine(line, QuarantineSeed));
        return plain;
    }
    std::filesystem::path quarantine() {
        return f.nativeOf("C:\\ProgramData\\Veskar ZazeDaduroz\\Quarantine");
    }
};

} // namespace

TEST(QuarantineCodec, ExpandsToTheSameBytesAndIsAPlainZlibStream) {
    test::TempDir dir;
    // The sizes include the empty file and a multi-megabyte one.
    for (std::size_t size :
         {std::size_t{0}, std::size_t{16534}, std::size_t{16535}, std::size_t{3'000'017}}) {
        std::string data = randomBytes(size);
        auto original = dir.write("original", data);
        auto packed = dir / "packed";
        ASSERT_TRUE(scanner::CompressFile(original, packed)) << size;
        std::string stream = test::readAll(packed);
        EXPECT_EQ(stream.substr(0, 2), "\x78\xDA") << "zlib header of the best compression";
        ASSERT_TRUE(scanner::DecompressFile(packed, dir / "back")) << size;
        EXPECT_EQ(test::readAll(dir / "back"), data) << size;
        // quarantineCopyMatches compares a packed copy with its original and must accept a freshly
        // made copy.
        EXPECT_TRUE(scanner::quarantineCopyMatches(original, packed));
        // Python's zlib module decompresses the packed file on its own, which shows the format is
        // plain zlib and not tied to this code's reader.
        auto peer = test::runProcess(
            {"python3", "-c",
             "import sys,zlib; "
             "sys.stdout.buffer.write(zlib.decompress(open(sys.argv[1],'rb').read()))",
             packed.string()});
        ASSERT_EQ(peer.status, 0) << peer.err;
        EXPECT_EQ(peer.out, data) << size;
    }
    // A valid header followed by junk must make decompression fail and leave no output file
    // behind.
    dir.write("damaged", "\x78\xDA garbage");
    EXPECT_FALSE(scanner::DecompressFile(dir / "damaged", dir / "out"));
    EXPECT_FALSE(std::filesystem::exists(dir / "out"));
}

TEST(Quarantine, TwoFilesOfTheSameNameAreQuarantinedAndRemoved) {
    QuarantineRig rig;
    rig.f.file("C:\\windows\\a\\same.exe", "MZ first");
    rig.f.file("C:\\windows\\b\\same.exe", "MZ second");
    auto& m = rig.open();
    rig.row("C:\\windows\\a\\same.exe");
    // The second row uses a Worm threat, whose label in the record and the history gets a
    // different prefix from the Trojan one.
    rig.row("C:\\windows\\b\\same.exe", "Worm.B");
    scanner::quarantineAndRemoveTicked(m);

    EXPECT_TRUE(m.rows().detections().empty());
    EXPECT_FALSE(std::filesystem::exists(rig.f.nativeOf("C:\\windows\\a\\same.exe")));
    ASSERT_EQ(rig.dialogs.shown.size(), 1u);
    // With two files removed, the action shows one summary dialog with the count.
    EXPECT_EQ(rig.dialogs.shown[0].text, "清除木马病毒总数 : 2 个");
    Lines records = rig.records();
    ASSERT_EQ(records.size(), 2u);
    auto first = SplitFields(records[0], ';');
    auto second = SplitFields(records[1], ';');
    ASSERT_EQ(first.size(), 5u);
    ASSERT_EQ(second.size(), 5u);
    // The first copy takes the plain file name in the quarantine folder. The fields are the
    // original path, the date, the labelled threat, the copy path and a fifth field.
    EXPECT_EQ(first, (Lines{"C:\\windows\\a\\same.exe", "2026-12-13", "木马(Trojan.Q)",
                            "C:\\ProgramData\\Veskar ZazeDaduroz\\Quarantine\\same.exe.Veskar",
                            "8,2F1D30DA43058A650CE5129FC426C829"}));
    // The second same.exe finds the plain name taken. It gets the file name, the date and one or
    // two digits, ending in .bak.
    EXPECT_TRUE(std::regex_match(
        second[3],
        std::regex(
            R"(C:\\ProgramData\\Veskar ZazeDaduroz\\Quarantine\\same\.exe2026-12-13\d{1,2}\.bak)")))
        << second[3];
    // The copy is stored compressed, so it starts with the same zlib header as in the codec test.
    EXPECT_EQ(test::readAll(rig.f.nativeOf(second[3])).substr(0, 2), "\x78\xDA");
    // History lines are the label, the original path and the date joined by commas, in removal
    // order.
    EXPECT_EQ(*scanner::readHistory(rig.f.programFolder()),
              (Lines{"木马(Trojan.Q),C:\\windows\\a\\same.exe,2026-12-13",
                     "蠕虫(Worm.B),C:\\windows\\b\\same.exe,2026-12-13"}));
}

TEST(Quarantine, OneFileNothingTickedAndVanishedFiles) {
    QuarantineRig rig;
    rig.f.file("C:\\windows\\one.exe", "MZ one");
    auto& m = rig.open();
    scanner::quarantineAndRemoveTicked(m); // nothing in the view at all
    // With no rows at all, the action still writes Quarantine.dat and leaves it empty.
    EXPECT_EQ(test::readAll(rig.f.programFolder() / "Quarantine.dat"), "");
    rig.row("C:\\windows\\one.exe");
    rig.row("C:\\windows\\vanished.exe");
    rig.row("C:\\windows\\unticked.exe");
    // Row 2 is unticked, so the action must skip it.
    m.rows().detections().setChecked(2, false);
    scanner::quarantineAndRemoveTicked(m);
    // one.exe is removed, and vanished.exe has no file, so it is dropped without a record. With
    // only one removal, no dialog is shown.
    EXPECT_TRUE(rig.dialogs.shown.empty()) << "one file gives no message";
    EXPECT_EQ(rig.records().size(), 1u);
    ASSERT_EQ(m.rows().detections().size(), 1u);
    // Only the unticked row remains.
    EXPECT_EQ(m.rows().detections()[0].path, "C:\\windows\\unticked.exe");
}

TEST(Quarantine, FileThatCantBeCopiedStaysAndIsNotRecorded) {
    QuarantineRig rig;
    rig.f.file("C:\\windows\\locked.exe", "MZ locked");
    rig.f.file("C:\\windows\\fine.exe", "MZ fine");
    rig.f.file("C:\\ProgramData\\Veskar ZazeDaduroz\\Quarantine\\keep", "x");
    auto& m = rig.open();
    rig.row("C:\\windows\\locked.exe");
    rig.row("C:\\windows\\fine.exe");
    // Everything open to an ordinary user but the locked file, then the quarantine folder.
    for (auto& e :
         std::filesystem::recursive_directory_iterator(rig.f.programFolder().parent_path()))
        std::filesystem::permissions(e.path(), std::filesystem::perms::all);
    // Opening every entry and the folder itself, plus the services folder, lets the unprivileged
    // run reach everything else.
    std::filesystem::permissions(rig.f.programFolder().parent_path(), std::filesystem::perms::all);
    for (auto& e : std::filesystem::recursive_directory_iterator(rig.services.path()))
        std::filesystem::permissions(e.path(), std::filesystem::perms::all);
    std::filesystem::permissions(rig.services.path(), std::filesystem::perms::all);
    // With no permissions on locked.exe, the unprivileged run cannot read it to make a copy.
    std::filesystem::permissions(rig.f.nativeOf("C:\\windows\\locked.exe"),
                                 std::filesystem::perms::none);

    // runUnprivileged runs the lambda without privileges and returns its boolean, so all checks
    // happen inside it.
    bool unreadableSource = test::runUnprivileged([&] {
        scanner::quarantineAndRemoveTicked(m);
        const auto& rows = m.rows().detections();
        // locked.exe stays as a failed row and its path appears in the dialog, while fine.exe is
        // quarantined and recorded.
        return rows.size() == 1 && rows[0].path == "C:\\windows\\locked.exe" &&
               rows[0].status == scanner::RowStatus::RemovalFailed && rig.records().size() == 1 &&
               std::filesystem::exists(rig.f.nativeOf("C:\\windows\\locked.exe")) &&
               rig.dialogs.shown.size() == 1 &&
               rig.dialogs.shown[0].text.find("C:\\windows\\locked.exe") != std::string::npos;
    });
    EXPECT_TRUE(unreadableSource);

    // The first run's changes are on disk; now a new file and a quarantine folder that can't
    // be written.
    auto second = rig.f.file("C:\\windows\\second.exe", "MZ second");
    std::filesystem::permissions(second, std::filesystem::perms::all);
    // Read and execute only, so the folder can be listed but no copy can be created in it.
    std::filesystem::permissions(rig.quarantine(), std::filesystem::perms::owner_read |
                                                       std::filesystem::perms::owner_exec |
                                                       std::filesystem::perms::others_read |
                                                       std::filesystem::perms::others_exec);
    bool readOnlyFolder = test::runUnprivileged([&] {
        m.rows().clearDetections();
        rig.row("C:\\windows\\second.exe");
        scanner::quarantineAndRemoveTicked(m);
        // second.exe stays, no record is added beyond fine.exe's, and its row is marked failed.
        return std::filesystem::exists(second) && rig.records().size() == 1 &&
               m.rows().detections().size() == 1 &&
               m.rows().detections()[0].status == scanner::RowStatus::RemovalFailed;
    });
    EXPECT_TRUE(readOnlyFolder);
}

TEST(QuarantineManager, RestoresTickedFilesAndDeletesByPosition) {
    QuarantineRig rig;
    Lines paths;
    for (int i = 1; i <= 5; ++i) {
        paths.push_back("C:\\windows\\q" + std::to_string(i) + ".exe");
        rig.f.file(paths.back(), "MZ content " + std::to_string(i));
    }
    auto& m = rig.open();
    for (const auto& p : paths)
        rig.row(p);
    scanner::quarantineAndRemoveTicked(m);
    ASSERT_EQ(rig.records().size(), 5u);
    rig.dialogs.shown.clear();

    scanner::QuarantineManagerModel manager(rig.f.programFolder(), m.drives(), rig.dialogs);
    manager.loadQuarantineList();
    ASSERT_EQ(manager.rows().size(), 5u);
    EXPECT_EQ(manager.rows()[0].originalPath, paths[0]);
    EXPECT_EQ(manager.rows()[0].threatName, "木马(Trojan.Q)");
    EXPECT_EQ(manager.rows()[0].date, "2026-12-13");
    // Nothing is ticked yet, so the restore does nothing and shows no dialog.
    manager.restoreTicked();
    manager.waitForJob();
    EXPECT_TRUE(rig.dialogs.shown.empty()) << "nothing ticked, no message";
    manager.rows().setChecked(0, true);
    manager.rows().setChecked(2, true);
    manager.restoreTicked();
    manager.waitForJob();
    EXPECT_EQ(test::readAll(rig.f.nativeOf(paths[0])), "MZ content 1");
    EXPECT_EQ(test::readAll(rig.f.nativeOf(paths[2])), "MZ content 3");
    ASSERT_EQ(rig.dialogs.shown.size(), 1u);
    EXPECT_EQ(rig.dialogs.shown[0].text, "已经还原了 2 个文件。");
    // Restore leaves the rows in place; only delete removes them.
    EXPECT_EQ(manager.rows().size(), 5u);

    Lines index = *scanner::readQuarantineIndex(rig.f.programFolder());
    manager.setAllTicked(false);
    manager.rows().setChecked(1, true);
    manager.rows().setChecked(3, true);
    // Copy paths are gathered before the delete, because the rows shrink afterwards and their
    // indices shift.
    std::vector<std::filesystem::path> files;
    for (const auto& row : manager.rows())
        files.push_back(rig.f.nativeOf(row.quarantinePath));
    manager.deleteTicked();
    manager.waitForJob();
    EXPECT_EQ(*scanner::readQuarantineIndex(rig.f.programFolder()),
              (Lines{index[0], index[2], index[4]}));
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_EQ(std::filesystem::exists(files[i]), i % 2 == 0) << i;
    EXPECT_EQ(manager.rows().size(), 3u);
}

TEST(QuarantineManager, ShortRecordEndsTheList) {
    QuarantineRig rig;
    rig.open();
    // Three records are written; the second has only three fields and no copy path.
    ASSERT_TRUE(scanner::writeQuarantineIndex(
        rig.f.programFolder(),
        {EncodeLine("C:\\a;2026-12-01;木马(X);C:\\q\\a.Veskar", QuarantineSeed),
         EncodeLine("C:\\b;2026-12-02;蠕虫(Y)", QuarantineSeed),
         EncodeLine("C:\\c;2026-12-03;T;C:\\q\\c", QuarantineSeed)}));
    scanner::QuarantineManagerModel manager(rig.f.programFolder(), rig.model->drives(),
                                            rig.dialogs);
    manager.loadQuarantineList();
    // Loading keeps the short record as a row with an empty copy path and reads nothing after it,
    // so the third record is absent.
    ASSERT_EQ(manager.rows().size(), 2u);
    EXPECT_EQ(manager.rows()[1].threatName, "蠕虫(Y)");
    EXPECT_EQ(manager.rows()[1].quarantinePath, "");
}

TEST(CustomFolders, PathListsKeepTheirRules) {
    test::TempDir dir;
    test::ScriptedDialogs dialogs;
    dir.write("path1.ls", "");
    struct Case {
        Lines ticked;
        const char* path1;
        const char* path;
    } cases[] = {
        {{"D:\\"}, "D:\\\r\n", "D:\r\n"},
        {{"C:\\Tools", "c:\\tools"}, "C:\\Tools\r\nc:\\tools\r\n", "C:\\Tools\r\n"},
        {{"E:\\b", "C:\\a"}, "E:\\b\r\nC:\\a\r\n", "C:\\a\r\nE:\\b\r\n"},
        {{}, "", ""},
    };
    for (const auto& c : cases) {
        CustomFolderDialogModel model(dir.path(), dialogs);
        model.loadFolders();
        model.entries().clear();
        for (const auto& folder : c.ticked)
            model.addFolder(folder);
        // An unticked folder is added in every case and must appear in neither file.
        model.addFolder("F:\\unticked");
        model.entries().setChecked(model.entries().size() - 1, false);
        ASSERT_TRUE(model.saveForStart());
        EXPECT_EQ(test::readAll(dir / "path1.ls"), c.path1);
        EXPECT_EQ(test::readAll(dir / "path.ls"), c.path);
    }
    CustomFolderDialogModel next(dir.path(), dialogs);
    // path1.ls is rewritten after the model is built. loadFolders reads it then and merges the two
    // case variants into one entry.
    dir.write("path1.ls", "C:\\Tools\r\nc:\\tools\r\n");
    next.loadFolders();
    ASSERT_EQ(next.entries().size(), 1u);
    EXPECT_FALSE(next.deleteEnabled());
    // Delete becomes enabled only after a click on the list.
    next.listClicked();
    EXPECT_TRUE(next.deleteEnabled());
    // Deleting with no selection removes nothing, turns delete off again and shows no dialog.
    next.deleteSelected(std::nullopt);
    EXPECT_EQ(next.entries().size(), 1u);
    EXPECT_FALSE(next.deleteEnabled());
    EXPECT_TRUE(dialogs.shown.empty());
}
