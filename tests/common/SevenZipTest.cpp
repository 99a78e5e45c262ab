/*
 * Drives the 7-Zip wrapper against the system's p7zip library and the 7z command. Archives made by
 * 7z are unpacked with extractArchive into a target folder, and packArchive output is checked with
 * 7z's test and list commands. library() loads the shared object once and hands the same instance
 * to every test. Extraction drops stored folders and keeps every item inside the target. It
 * replaces files instead of following links, and leaves an existing file untouched when an item's
 * data is damaged.
 */
#include "Process.h"
#include "TempDir.h"
#include "common/SevenZipExtract.h"
#include "common/SevenZipPack.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace veskar;
using namespace veskar::sevenzip;
namespace fs = std::filesystem;

namespace {

// Every test here needs p7zip's library at this path.
const fs::path SystemLibrary = "/usr/lib/p7zip/7z.so";

std::shared_ptr<Library> library() {
    // A function-local static: the library is loaded on the first call and shared afterwards; if
    // load throws, the next call tries again.
    static std::shared_ptr<Library> loaded = Library::load(SystemLibrary);
    return loaded;
}

// Runs the 7z program in `folder`; fails the test when it fails.
void sevenZip(const std::vector<std::string>& args, const fs::path& folder) {
    // argv[0] names the program and the caller's arguments follow.
    std::vector<std::string> argv{"7z"};
    argv.insert(argv.end(), args.begin(), args.end());
    // ASSERT_EQ in a void helper returns only from the helper, so the calling test goes on after a
    // failure.
    auto r = test::runProcess(argv, {}, folder);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
}

std::vector<std::string> listing(const fs::path& archive) {
    // -slt prints a technical listing with one "Path = " line per entry.
    auto r = test::runProcess({"7z", "l", "-slt", archive.string()});
    std::vector<std::string> paths;
    std::istringstream in(r.out);
    bool items = false;
    for (std::string line; std::getline(in, line);) {
        // A "Path = " line before the dashed separator describes the archive itself, so only lines
        // after it count as items.
        if (line == "----------") items = true;
        if (items && line.starts_with("Path = ")) paths.push_back(line.substr(7));
    }
    return paths;
}

std::vector<std::string> filesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // Sorted so that comparisons do not depend on the order in which the directory is read.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST(SevenZip, FoldersDroppedLaterItemWinsAndNamesKept) {
    test::TempDir dir;
    dir.write("src/a.dat", "top");
    dir.write("src/sub/a.dat", "in sub");
    dir.write("src/中文名.txt", "chinese");
    // The archive holds a.dat twice, at the top and under sub. The order in which 7z stores them
    // decides which one wins.
    sevenZip({"a", "-bd", (dir / "p.7z").string(), "a.dat", "sub", "中文名.txt"}, dir / "src");
    auto order = listing(dir / "p.7z");
    auto lastA = std::find_if(order.rbegin(), order.rend(),
                              [](const std::string& p) { return p.ends_with("a.dat"); });
    ASSERT_NE(lastA, order.rend());
    // Extraction flattens folders and a later item overwrites an earlier one, so the expected
    // contents are those of the last item ending in a.dat in listing order.
    std::string expected = *lastA == "a.dat" ? "top" : "in sub";

    auto target = dir / "lib"; // missing: created
    // A file already under the extracted name must be overwritten by the archive's version.
    dir.write("lib/a.dat", "old contents to be replaced");
    auto report = extractArchive(*library(), dir / "p.7z", target);
    EXPECT_TRUE(report.ok());
    // Only file names reach the target; the sub folder itself does not appear.
    EXPECT_EQ(filesIn(target), (std::vector<std::string>{"a.dat", "中文名.txt"}));
    EXPECT_EQ(test::readAll(target / "a.dat"), expected);
    EXPECT_EQ(test::readAll(target / "中文名.txt"), "chinese");
}

TEST(SevenZip, NamesThatWouldLeaveTheTargetStayInIt) {
    test::TempDir dir;
    dir.write("src/x", "climbing");
    dir.write("src/y", "absolute");
    dir.write("src/z", "dots");
    sevenZip({"a", "-bd", (dir / "p.7z").string(), "x", "y", "z"}, dir / "src");
    // Renaming items inside the archive gives names that climb out of the target, are absolute, or
    // are just "..".
    sevenZip(
        {"rn", "-bd", (dir / "p.7z").string(), "x", "../../x", "y", "/etc/veskar-y", "z", ".."},
        dir.path());
    fs::create_directories(dir / "deep/er/target");
    auto outside = dir.write("outside.txt", "must stay");
    fs::create_symlink(outside, dir / "deep/er/target/x"); // a link is replaced, not followed
    auto report = extractArchive(*library(), dir / "p.7z", dir / "deep/er/target");
    EXPECT_TRUE(report.ok());
    // "../../x" lands as x and "/etc/veskar-y" as veskar-y inside the target; ".." has no file
    // name and yields nothing.
    EXPECT_EQ(filesIn(dir / "deep/er/target"), (std::vector<std::string>{"veskar-y", "x"}));
    EXPECT_FALSE(fs::is_symlink(dir / "deep/er/target/x"));
    EXPECT_EQ(test::readAll(dir / "deep/er/target/x"), "climbing");
    EXPECT_EQ(test::readAll(outside), "must stay");
    // Nothing was written two levels up from the target either.
    EXPECT_FALSE(fs::exists(dir / "x"));
    EXPECT_FALSE(fs::exists("/etc/veskar-y"));
}

TEST(SevenZip, DamagedItemsLeaveNothingHalfWritten) {
    test::TempDir dir;
    std::string body(200000, 'A');
    for (std::size_t i = 0; i < body.size(); ++i)
        body[i] = static_cast<char>('A' + (i * 7919) % 26);
    dir.write("src/big.bin", body);
    // -mx=0 stores the data without compression, so the byte flipped below lies in the file's own
    // bytes.
    sevenZip({"a", "-bd", "-mx=0", (dir / "p.7z").string(), "big.bin"}, dir / "src");
    std::string archive = test::readAll(dir / "p.7z");
    archive[100] = static_cast<char>(archive[100] ^ 0xFF); // inside the stored data: a CRC error
    dir.write("bad.7z", archive);
    dir.write("target/big.bin", "the old file");
    auto report = extractArchive(*library(), dir / "bad.7z", dir / "target");
    // The archive still opens; only the item's CRC check fails, so opened is true while ok() is
    // false.
    EXPECT_TRUE(report.opened);
    EXPECT_FALSE(report.ok());
    // The failed item left no temporary behind, and the old big.bin was not replaced.
    EXPECT_EQ(filesIn(dir / "target"), std::vector<std::string>{"big.bin"}) << "no temporaries";
    EXPECT_EQ(test::readAll(dir / "target/big.bin"), "the old file");

    struct Case {
        const char* name;
        std::string bytes;
    } broken[] = {{"truncated", test::readAll(dir / "p.7z").substr(0, 120)},
                  {"not an archive", "PK\x03\x04 this is no 7z archive"},
                  {"empty", ""}};
    // A truncated 7z, a zip signature and an empty file each fail before any item is read, so
    // opened stays false.
    for (const auto& c : broken) {
        dir.write("broken.7z", c.bytes);
        auto r = extractArchive(*library(), dir / "broken.7z", dir / "target");
        EXPECT_FALSE(r.opened) << c.name;
        EXPECT_FALSE(r.ok()) << c.name;
    }
    // A missing archive fails as well.
    EXPECT_FALSE(extractArchive(*library(), dir / "missing.7z", dir / "target").ok());
    // None of the failed attempts changed the target folder.
    EXPECT_EQ(filesIn(dir / "target"), std::vector<std::string>{"big.bin"});
}

TEST(SevenZip, UnusableLibrariesAreRefused) {
    test::TempDir dir;
    EXPECT_THROW(Library::load(dir / "missing.so"), LibraryUnavailable);
    // Both fake libraries must be refused with LibraryUnavailable, just like a missing file.
    EXPECT_THROW(Library::load(VESKAR_FAKE_7Z_NO_CREATE), LibraryUnavailable);
    EXPECT_THROW(Library::load(VESKAR_FAKE_7Z_OTHER_LAYOUT), LibraryUnavailable);
    EXPECT_NO_THROW(Library::load(SystemLibrary));
}

TEST(SevenZip, PackedSamplesAreSolidLzmaEncryptedWithReadableNames) {
    test::TempDir dir;
    auto a = dir.write("one/sample.exe", "MZ first sample");
    auto b = dir.write("two/sample.exe", "MZ second sample, same name");
    auto c = dir.write("中文样本.dll", std::string(300000, 'z'));
    auto archive = dir / "out.7z";
    // Three inputs, two of which share a base name; the last argument is the archive password.
    auto packed = sevenzip::packArchive(*library(), archive, {a, b, c}, "mpz818kke");
    ASSERT_TRUE(packed.written) << packed.error;
    EXPECT_TRUE(packed.unreadable.empty());

    // Testing with the right password must pass.
    auto test7z = test::runProcess({"7z", "t", "-pmpz818kke", archive.string()});
    EXPECT_EQ(test7z.status, 0) << test7z.out;
    EXPECT_NE(test7z.out.find("Everything is Ok"), std::string::npos);
    auto wrong = test::runProcess({"7z", "t", "-pwrong", archive.string()});
    EXPECT_NE(wrong.status, 0) << "the data is encrypted";
    // Listing must work without the real password, so the item names are readable while each
    // item's data is encrypted.
    auto details = test::runProcess({"7z", "l", "-slt", "-p", archive.string()});
    EXPECT_EQ(details.status, 0) << "names are listed without a password: " << details.err;
    EXPECT_NE(details.out.find("Method = LZMA:"), std::string::npos) << details.out;
    EXPECT_NE(details.out.find("7zAES"), std::string::npos);
    EXPECT_NE(details.out.find("Solid = +"), std::string::npos);
    EXPECT_NE(details.out.find("Encrypted = +"), std::string::npos);
    EXPECT_EQ(listing(archive),
              (std::vector<std::string>{"sample.exe", "sample.exe", "中文样本.dll"}))
        << "names only, both samples kept, in list order";

    // Only the large item is extracted by name, to compare it byte for byte with its source.
    auto x = test::runProcess({"7z", "x", "-y", "-pmpz818kke", "-o" + (dir / "x").string(),
                               archive.string(), "中文样本.dll"});
    ASSERT_EQ(x.status, 0) << x.out;
    EXPECT_EQ(test::readAll(dir / "x/中文样本.dll"), test::readAll(c));
}

TEST(SevenZip, UnreadableSamplesAreNamed) {
    test::TempDir dir;
    auto a = dir.write("a.exe", "MZ a");
    auto archive = dir / "out.7z";
    // A missing file and a folder cannot be read as samples. They are reported in input order in
    // unreadable, and the archive is still written with the readable one.
    auto packed =
        sevenzip::packArchive(*library(), archive, {a, dir / "vanished.exe", dir.path()}, "pw");
    EXPECT_TRUE(packed.written);
    EXPECT_EQ(packed.unreadable,
              (std::vector<std::string>{(dir / "vanished.exe").string(), dir.path().string()}));
    EXPECT_EQ(listing(archive), std::vector<std::string>{"a.exe"}) << "the readable one is kept";
    // A missing output folder is not created: nothing is written and the error names the path.
    auto nowhere = sevenzip::packArchive(*library(), dir / "no/folder/out.7z", {a}, "pw");
    EXPECT_FALSE(nowhere.written);
    EXPECT_NE(nowhere.error.find("no/folder"), std::string::npos);
}
