/*
 * Describes every file of the signature store in one table, built on first use and kept for the
 * program's life, and looks up a list's file name in it. Each entry gives the path relative to the
 * program folder, how its lines are stored, the seed for decoding, the list it fills and an index
 * within that list. The table's order is the load order.
 */
#include "common/StoreLayout.h"

#include "common/ListSeeds.h"

namespace veskar {

namespace {

std::vector<StoreFile> buildLayout() {
    using F = StoredForm;
    using L = StoreList;
    std::vector<StoreFile> files;
    files.push_back(
        {"data\\lib70.dat", F::DecodedAtLoad, ScannerListFileSeed, L::SearchMenuEntries, 0});
    for (int n = 1; n <= 62; ++n)
        files.push_back({"data\\lib" + std::to_string(n) + ".dat", F::DecodedAtLoad, LibrarySeed,
                         L::Library, n});
    files.push_back(
        {"data\\lib64.dat", F::DecodedAtLoad, ScannerListFileSeed, L::ExcludedPaths, 0});
    files.push_back({"lib64.dat", F::DecodedAtLoad, ScannerListFileSeed, L::ExcludedPaths, 1});
    files.push_back({"data\\lib68.dat", F::Plain, 0, L::UnconsultedDeep, 0});
    files.push_back({"data\\lib69.dat", F::Plain, 0, L::UnconsultedDeep, 1});
    // The deep files follow the two data files in UnconsultedDeep, so DeepExt0 gets index 2 and
    // DeepExt16 index 18.
    for (int n = 0; n <= 16; ++n)
        files.push_back(
            {"deep\\DeepExt" + std::to_string(n) + ".db", F::Plain, 0, L::UnconsultedDeep, n + 2});
    files.push_back({"data\\lib71.dat", F::Zip, 0, L::SignatureKeys, 0});
    files.push_back({"data\\lib72.dat", F::Zip, 0, L::SignatureNames, 0});
    files.push_back({"data\\lib73.dat", F::Zip, 0, L::CleanKeys, 0});
    files.push_back({"deep\\DeepExt17.db", F::Zip, 0, L::DeepSignatureKeys, 0});
    files.push_back({"deep\\DeepExt18.db", F::Zip, 0, L::DeepSignatureNames, 0});
    files.push_back({"data\\lib74.dat", F::Zip, 0, L::SuspiciousCleanKeys, 0});
    files.push_back({"data\\lib75.dat", F::Zip, 0, L::SuspiciousKeys, 0});
    files.push_back({"deep\\DeepExt19.db", F::Zip, 0, L::DeepSuspiciousKeys, 0});
    files.push_back({"data\\lib0.dat", F::DecodedAtUse, ScannerListFileSeed, L::Location, 1});
    // lib11.dat to lib19.dat become location lists 3 to 11 (n - 8), after data\lib0.dat as list 1
    // and lib100.dat as list 2.
    for (int n = 11; n <= 19; ++n)
        files.push_back({"lib" + std::to_string(n) + ".dat", F::DecodedAtUse, ScannerListFileSeed,
                         L::Location, n - 8});
    files.push_back({"data\\lib65.dat", F::DecodedAtUse, ScannerListFileSeed, L::TrustedPaths, 0});
    files.push_back(
        {"data\\lib63.dat", F::DecodedAtUse, ScannerListFileSeed, L::WatchedFolders, 0});
    files.push_back({"lib65.dat", F::DecodedAtUse, ScannerListFileSeed, L::TrustedPaths, 1});
    files.push_back({"lib100.dat", F::ZipDecodedAtUse, ScannerListFileSeed, L::Location, 2});
    return files;
}

} // namespace

const std::vector<StoreFile>& signatureStoreFiles() {
    // A function-local static, built once on the first call with thread-safe initialisation, and
    // returned by reference to every caller.
    static const std::vector<StoreFile> files = buildLayout();
    return files;
}

// Returns the first matching file in load order, so a list kept in several files (Library,
// ExcludedPaths, Location, TrustedPaths, UnconsultedDeep) yields only its first. A list with no
// file gets a reference to a static empty string.
const std::string& storeFileName(StoreList list) {
    for (const StoreFile& file : signatureStoreFiles())
        if (file.list == list) return file.name;
    static const std::string none;
    return none;
}

} // namespace veskar
