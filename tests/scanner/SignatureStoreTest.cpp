#include "scanner/SignatureStore.h"
#include "ScanFixture.h"
#include "common/ListCipher.h"
#include "common/ListSeeds.h"
#include "common/ProductSettings.h"
#include "tools/ZipListWriter.h"

#include <gtest/gtest.h>

using namespace veskar;

namespace {

scanner::StoreLoad load(const test::ScanFixture& f, std::string password = "wprtgo574xbhu") {
    return scanner::LoadSignatureStore(f.programFolder(), password, f.folders());
}

} // namespace

TEST(SignatureStore, LoadsEveryListInItsForm) {
    test::ScanFixture f;
    f.writeList("data\\lib70.dat", {"Search on Google", "https://www.google.com/search?q="});
    f.writeList("data\\lib64.dat", {"S,a.exe"});
    f.writeList("lib64.dat", {"W,b.exe"});
    f.writeList("lib12.dat", {"UA,x.exe"});
    f.writeZipList("lib100.dat", {EncodeLine("UA,y.exe", ScannerListFileSeed)});
    f.writeZipList("data\\lib71.dat", {"AAAAAAAAAAAA", "BBBBBBBBBBBB"});
    auto l = load(f);
    ASSERT_FALSE(l.error) << *l.error;
    const auto& s = l.store;
    EXPECT_EQ(s.searchMenuEntries.size(), 2u);
    EXPECT_EQ(s.libraryLists.size(), 62u);
    EXPECT_EQ(s.excludedPaths, (std::vector<std::string>{"S,a.exe", "W,b.exe"}));
    EXPECT_EQ(s.unconsultedDeep.size(), 19u);
    EXPECT_EQ(s.signatureKeys.size(), 2u);
    EXPECT_EQ(DecodeLine(s.locationLists[3].at(0), ScannerListFileSeed), "UA,x.exe");
    EXPECT_EQ(DecodeLine(s.locationLists[1].at(0), ScannerListFileSeed), "UA,y.exe");
    EXPECT_EQ(s.locationEntryTotal(), 2u);
}

TEST(SignatureStore, MissingListFileStopsLoadingAndNamesIt) {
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

TEST(SignatureStore, SecondExclusionFileMissingStopsThere) {
    test::ScanFixture f;
    std::filesystem::remove(f.programFolder() / "lib64.dat");
    auto l = load(f);
    ASSERT_TRUE(l.error);
    EXPECT_NE(l.error->find("lib64.dat"), std::string::npos);
    EXPECT_EQ(l.error->find("data/lib64.dat"), std::string::npos);
}

TEST(SignatureStore, UnreadableZipListsAndSearchMenuAreEmptyWithoutAMessage) {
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
