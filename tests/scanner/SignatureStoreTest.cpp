/*
 * Loads the signature store from a ScanFixture program folder and checks which list files fill
 * which store fields and how each failure shows. A missing plain list stops the load with an error
 * naming it. Missing, non-zip or wrongly encrypted zip lists load empty, a FIFO zip list is
 * skipped with a warning, and an oversized zip list loads empty with a warning. Each test runs
 * twice: once straight from the lists, and once through the compiled cache, where load performs a
 * first load that writes the cache and returns a second load that reads it.
 */
#include "scanner/SignatureStore.h"
#include "ScanFixture.h"
#include "common/ListCipher.h"
#include "common/ListSeeds.h"
#include "common/ProductSettings.h"
#include "tools/ZipListWriter.h"

#include "Process.h"
#include "platform/ProgramFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace veskar;

namespace {

// The zip password given in StoreOptions. The fixture's zip lists open with it, and a list written
// with another password loads empty.
constexpr const char* Password = "wprtgo574xbhu";

// Where the lists come from: their files, or the compiled form a first load wrote.
enum class Source { Lists, Cache };

// Every store test runs against both: with the cache, a first load writes it and the load
// the test checks is a second one that reads it.
class SignatureStore : public testing::TestWithParam<Source> {
protected:
    // With the cache on, the first load must write it, and its cacheProblem is printed if not. The
    // second load must then open it, unless the first failed. Both loads must report the same
    // error and warnings, and the second is returned.
    scanner::StoreLoad load(const test::ScanFixture& f,
                            scanner::StoreOptions options = scanner::StoreOptions{Password}) {
        options.useCache = GetParam() == Source::Cache;
        options.minCachedLines = 0; // the cache even for these few lines
        auto first = scanner::LoadSignatureStore(f.programFolder(), options, f.folders());
        if (!options.useCache) {
            EXPECT_EQ(first.cacheUse, scanner::StoreCacheUse::Off);
            return first;
        }
        auto second = scanner::LoadSignatureStore(f.programFolder(), options, f.folders());
        if (!first.error) {
            EXPECT_NE(first.cacheUse, scanner::StoreCacheUse::NotWritten) << *first.cacheProblem;
            EXPECT_EQ(second.cacheUse, scanner::StoreCacheUse::Opened);
        }
        EXPECT_EQ(second.error, first.error);
        EXPECT_EQ(second.warnings, first.warnings);
        return second;
    }
};

// The empty prefix and the names Lists and Cache give test names such as
// SignatureStore.LoadsEveryListInItsForm/Cache.
INSTANTIATE_TEST_SUITE_P(, SignatureStore, testing::Values(Source::Lists, Source::Cache),
                         [](const auto& info) {
                             return info.param == Source::Lists ? "Lists" : "Cache";
                         });

} // namespace

// Each list file lands in its own field. Signature keys come from data\lib71.dat and hex-decoded
// names from data\lib72.dat. Deep keys come from DeepExt19.db, where the malformed line is
// dropped. Exclusions come from both lib64.dat files, the data one first. Location lines come from
// lib12.dat and lib100.dat and are kept still encoded.
TEST_P(SignatureStore, LoadsEveryListInItsForm) {
    test::ScanFixture f;
    f.writeList("data\\lib70.dat", {"Search on Google", "https://www.google.com/search?q="});
    f.writeList("data\\lib64.dat", {"S,a.exe"});
    f.writeList("lib64.dat", {"W,b.exe"});
    f.writeList("lib12.dat", {"UA,x.exe"});
    f.writeZipList("lib100.dat", {EncodeLine("UA,y.exe", ScannerListFileSeed)});
    f.writeZipList("data\\lib71.dat", {"AAAAAAAAAAAA", "BBBBBBBBBBBB", "aaaaaaaaaaaa"});
    f.writeZipList("data\\lib72.dat", {HexEncode("Trojan.A"), HexEncode("Trojan.B")});
    f.writeZipList("deep\\DeepExt19.db", {"not a key", "0123456789AB"});
    auto l = load(f);
    ASSERT_FALSE(l.error) << *l.error;
    const auto& s = l.store;
    EXPECT_EQ(s.signatureKeys.size(), 3u);
    // Both the upper- and lower-case A keys answer the upper-case query, and B answers a
    // lower-case one, so find compares without regard to case.
    EXPECT_EQ(s.signatureKeys.find("AAAAAAAAAAAA"), 2u);
    EXPECT_EQ(s.signatureKeys.find("bbbbbbbbbbbb"), 1u);
    EXPECT_FALSE(s.signatureKeys.find("CCCCCCCCCCCC"));
    ASSERT_EQ(s.signatureNames.size(), 2u);
    EXPECT_EQ(s.signatureNames.bytes(1), "Trojan.B");
    EXPECT_EQ(s.deepSuspiciousKeys.find("0123456789ab"), 1u);
    EXPECT_EQ(s.searchMenuEntries.size(), 2u);
    EXPECT_EQ(s.libraryLists.size(), 62u);
    EXPECT_EQ(s.excludedPaths, (std::vector<std::string>{"S,a.exe", "W,b.exe"}));
    EXPECT_EQ(s.unconsultedDeep.size(), 19u);
    EXPECT_EQ(DecodeLine(s.locationLists[3].at(0), ScannerListFileSeed), "UA,x.exe");
    EXPECT_EQ(DecodeLine(s.locationLists[1].at(0), ScannerListFileSeed), "UA,y.exe");
    EXPECT_EQ(s.locationEntryTotal(), 2u);
}

// A missing lib5.dat halts the load there. Its name appears in the error, and lists read later,
// such as the signature keys and the lib0.dat location line, stay empty.
TEST_P(SignatureStore, MissingListFileStopsLoadingAndNamesIt) {
    test::ScanFixture f;
    f.writeZipList("data\\lib71.dat", {"AAAAAAAAAAAA"});
    f.writeList("data\\lib0.dat", {"UA,x.exe"});
    std::filesystem::remove(f.programFolder() / "data/lib5.dat");
    auto l = load(f);
    ASSERT_TRUE(l.error);
    EXPECT_NE(l.error->find("lib5.dat"), std::string::npos) << *l.error;
    EXPECT_EQ(l.store.libraryLists.size(), 5u); // lib1 to lib4 and the failed one
    EXPECT_TRUE(l.store.signatureKeys.empty());
    EXPECT_EQ(l.store.locationEntryTotal(), 0u);
}

TEST_P(SignatureStore, SecondExclusionFileMissingStopsThere) {
    test::ScanFixture f;
    std::filesystem::remove(f.programFolder() / "lib64.dat");
    auto l = load(f);
    ASSERT_TRUE(l.error);
    EXPECT_NE(l.error->find("lib64.dat"), std::string::npos);
    // The error names the root-folder lib64.dat, not data/lib64.dat, which shows which of the two
    // exclusion files failed.
    EXPECT_EQ(l.error->find("data/lib64.dat"), std::string::npos);
}

// Missing, non-zip and wrongly encrypted zip lists, and a missing search menu, all load empty
// without an error.
TEST_P(SignatureStore, UnreadableZipListsAndSearchMenuAreEmptyWithoutAMessage) {
    test::ScanFixture f;
    std::filesystem::remove(f.programFolder() / "data/lib70.dat");
    std::filesystem::remove(f.programFolder() / "data/lib71.dat");
    test::TempDir::writeAt(f.programFolder() / "data/lib73.dat", "not a zip");
    // lib100.dat written with another password: location list 2 stays empty.
    ASSERT_TRUE(tools::writeZipList(f.programFolder() / "lib100.dat",
                                    {EncodeLine("UA,y.exe", ScannerListFileSeed)}, "other"));
    auto l = load(f);
    EXPECT_FALSE(l.error);
    EXPECT_TRUE(l.store.searchMenuEntries.empty());
    EXPECT_TRUE(l.store.signatureKeys.empty());
    EXPECT_TRUE(l.store.cleanKeys.empty());
    EXPECT_TRUE(l.store.locationLists[1].empty());
}

// programFile maps the backslash name to its native path. A FIFO in place of a zip list is skipped
// with one warning naming it, rather than blocking the open. A FIFO in place of a plain list fails
// the load with an error naming it.
TEST_P(SignatureStore, FifosInPlaceOfListsNeverHangTheLoad) {
    test::ScanFixture f;
    auto zipList = platform::programFile(f.programFolder(), "data\\lib71.dat");
    std::filesystem::remove(zipList);
    ASSERT_EQ(::mkfifo(zipList.c_str(), 0600), 0);
    auto l = load(f);
    ASSERT_FALSE(l.error) << *l.error;
    ASSERT_EQ(l.warnings.size(), 1u);
    EXPECT_NE(l.warnings[0].find("lib71.dat"), std::string::npos) << l.warnings[0];

    auto plainList = platform::programFile(f.programFolder(), "data\\lib64.dat");
    std::filesystem::remove(plainList);
    ASSERT_EQ(::mkfifo(plainList.c_str(), 0600), 0);
    auto failed = load(f);
    ASSERT_TRUE(failed.error);
    EXPECT_NE(failed.error->find("lib64.dat"), std::string::npos) << *failed.error;
}

TEST_P(SignatureStore, ListsOverTheLimitLoadEmpty) {
    test::ScanFixture f;
    // A list whose central directory declares eight members of 4 GiB each.
    auto path = platform::programFile(f.programFolder(), "data\\lib73.dat");
    // The script writes eight small members, then rewrites each central directory header
    // (signature PK\1\2) so that its uncompressed size field, at offset 24, declares 0xFFFFFFF0
    // bytes. That declared size alone puts the list over the limit, so cleanKeys stays empty and
    // one warning is given.
    auto made = test::runProcess(
        {"python3", "-c",
         "import sys,zipfile,struct\n"
         "p=sys.argv[1]\n"
         "with zipfile.ZipFile(p,'w') as z:\n"
         "  for i in range(8): z.writestr('m%d'%i,'AAAAAAAAAAAA\\n')\n"
         "b=bytearray(open(p,'rb').read())\n"
         "i=b.find(b'PK\\x01\\x02')\n"
         "while i>=0:\n"
         "  b[i+24:i+28]=struct.pack('<I',0xFFFFFFF0); i=b.find(b'PK\\x01\\x02',i+4)\n"
         "open(p,'wb').write(b)\n",
         path.string()});
    ASSERT_EQ(made.status, 0) << made.err;
    auto l = load(f);
    ASSERT_FALSE(l.error) << *l.error;
    EXPECT_EQ(l.store.cleanKeys.size(), 0u);
    ASSERT_EQ(l.warnings.size(), 1u);
    EXPECT_NE(l.warnings[0].find("larger than the limit"), std::string::npos) << l.warnings[0];

    // A real list over a limit set in product.ini.
    f.writeZipList("data\\lib71.dat", std::vector<std::string>(100000, "AAAAAAAAAAAA"));
    test::TempDir::writeAt(f.programFolder() / "product.ini", "[signatures]\r\nmax_list_mb=1\r\n");
    auto settings = ProductSettings::load(f.programFolder());
    EXPECT_EQ(settings.maxListBytes(), 1u << 20);
    auto limited = load(f, scanner::StoreOptions{Password, settings.maxListBytes()});
    EXPECT_EQ(limited.store.signatureKeys.size(), 0u);
    EXPECT_EQ(load(f).store.signatureKeys.size(), 100000u);
}
