#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace veskar {

// How a list file of the signature store is kept on disk.
enum class StoredForm {
    Plain,          // text lines used as they are
    DecodedAtLoad,  // encoded lines, decoded while loading
    DecodedAtUse,   // encoded lines, kept encoded and decoded when consulted
    Zip,            // password-protected ZIP of plain lines
    ZipDecodedAtUse // password-protected ZIP of encoded lines, decoded when consulted
};

// The in-memory list a file goes to.
enum class StoreList {
    SearchMenuEntries,
    Library, // data\lib1.dat to data\lib62.dat, one list each
    ExcludedPaths,
    UnconsultedDeep, // data\lib68.dat, data\lib69.dat, deep\DeepExt0.db to DeepExt16.db
    SignatureKeys,
    SignatureNames,
    CleanKeys,
    DeepSignatureKeys,
    DeepSignatureNames,
    SuspiciousCleanKeys,
    SuspiciousKeys,
    DeepSuspiciousKeys,
    Location, // location lists 1 to 11, `index` tells which
    TrustedPaths,
    WatchedFolders,
};

struct StoreFile {
    std::string name; // relative to the program folder, "data\lib71.dat"
    StoredForm form;
    std::uint16_t seed; // for the encoded forms
    StoreList list;
    int index; // library number, unconsulted-list number or location list number (1 to 11)
};

// Every file of the signature store, in the order the scanner loads them.
const std::vector<StoreFile>& signatureStoreFiles();

// The file of a list that lives in one file ("data\lib71.dat" for the signature keys).
const std::string& storeFileName(StoreList list);

} // namespace veskar
