#pragma once

#include "common/HexLineList.h"
#include "common/KeyTable.h"
#include "common/KeyedSet.h"
#include "common/SpecialFolders.h"
#include "common/StoreLayout.h"
#include "common/ZipList.h"

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace veskar::scanner {

inline constexpr std::size_t LocationListCount = 11;

// The signature lists of a program folder, loaded once when the scanner starts and
// read-only while it scans.
struct SignatureStore {
    std::vector<std::string> searchMenuEntries; // 8 lines: caption, address prefix, ...
    std::vector<std::vector<std::string>> libraryLists;
    std::vector<std::string> excludedPaths; // decoded path entries
    std::vector<KeyedSet> unconsultedDeep;
    KeyTable signatureKeys;
    HexLineList signatureNames; // encoded threat names, by the line of their key
    KeyTable cleanKeys;
    KeyTable deepSignatureKeys;
    HexLineList deepSignatureNames;
    KeyTable suspiciousCleanKeys;
    KeyTable suspiciousKeys;
    KeyTable deepSuspiciousKeys;
    std::array<std::vector<std::string>, LocationListCount> locationLists; // encoded lines
    std::vector<std::string> trustedPaths;                                 // encoded path entries
    std::vector<std::string> watchedFolders; // encoded watched-folder entries

    // Full paths of the exclusion and trust lists, expanded once so that each test is one
    // lookup; both ignore the case of the Latin letters.
    KeyedSet excludedFullPaths;
    KeyedSet trustedFullPaths;

    std::size_t locationEntryTotal() const;
};

// How a load used the compiled form of the ZIP lists.
enum class StoreCacheUse {
    Off,        // not asked for, or the load stopped before the ZIP lists
    Opened,     // the lists came from the cache file
    Written,    // the lists were read from their files and the cache file written
    NotWritten, // the lists were read from their files; the cache file could not be written
    TooShort,   // the lists were read from their files, too short to gain from a cache file
};

struct StoreLoad {
    SignatureStore store;
    // Set when a list file that must exist could not be read: the file-open message that
    // names it. The lists of the later load steps are then left empty.
    std::optional<std::string> error;
    // ZIP lists that could not be read and so load empty, each with the reason.
    std::vector<std::string> warnings;
    StoreCacheUse cacheUse = StoreCacheUse::Off;
    // Why the cache file could not be written (the load itself is whole).
    std::optional<std::string> cacheProblem;
};

inline constexpr std::size_t DefaultMinCachedLines = 16384;

struct StoreOptions {
    std::string zipPassword;
    std::uint64_t maxListBytes = DefaultMaxListBytes;
    // Takes the ZIP lists from their compiled form when it was built from the files as they
    // are now, and writes it when not (see StoreCache).
    bool useCache = true;
    // ZIP lists of fewer lines in all are read as they are: opening a cache file would cost
    // about as much, and a folder of small lists (a demonstration, a test) keeps no file.
    std::size_t minCachedLines = DefaultMinCachedLines;
};

// Loads every list of the program folder in the scanner's load order. A load that ends in
// an error is never cached.
StoreLoad LoadSignatureStore(const std::filesystem::path& programFolder,
                             const StoreOptions& options, const SpecialFolderList& folders);
StoreLoad LoadSignatureStore(const std::filesystem::path& programFolder,
                             const std::string& zipPassword, const SpecialFolderList& folders);

// The key table or name list that a ZIP list file fills; null for the other lists.
KeyTable* keyTableOf(SignatureStore& store, StoreList list);
const KeyTable* keyTableOf(const SignatureStore& store, StoreList list);
HexLineList* nameListOf(SignatureStore& store, StoreList list);
const HexLineList* nameListOf(const SignatureStore& store, StoreList list);

// Frees every list.
void FreeSignatureStore(SignatureStore& store);

// True when a path-list line has the folder code and relative path it needs.
bool isPathEntry(std::string_view entry);

} // namespace veskar::scanner
