#include "scanner/SignatureStore.h"

#include "common/ListCipher.h"
#include "common/ListSeeds.h"
#include "common/StoreLayout.h"
#include "common/TextFile.h"
#include "common/ZipList.h"
#include "platform/Gb18030.h"
#include "platform/ProgramFolder.h"
#include "scanner/StoreCache.h"

#include <atomic>
#include <cstring>
#include <exception>
#include <thread>

namespace veskar::scanner {

KeyTable* keyTableOf(SignatureStore& store, StoreList list) {
    switch (list) {
    case StoreList::SignatureKeys:
        return &store.signatureKeys;
    case StoreList::CleanKeys:
        return &store.cleanKeys;
    case StoreList::DeepSignatureKeys:
        return &store.deepSignatureKeys;
    case StoreList::SuspiciousCleanKeys:
        return &store.suspiciousCleanKeys;
    case StoreList::SuspiciousKeys:
        return &store.suspiciousKeys;
    case StoreList::DeepSuspiciousKeys:
        return &store.deepSuspiciousKeys;
    default:
        return nullptr;
    }
}

const KeyTable* keyTableOf(const SignatureStore& store, StoreList list) {
    return keyTableOf(const_cast<SignatureStore&>(store), list);
}

HexLineList* nameListOf(SignatureStore& store, StoreList list) {
    switch (list) {
    case StoreList::SignatureNames:
        return &store.signatureNames;
    case StoreList::DeepSignatureNames:
        return &store.deepSignatureNames;
    default:
        return nullptr;
    }
}

const HexLineList* nameListOf(const SignatureStore& store, StoreList list) {
    return nameListOf(const_cast<SignatureStore&>(store), list);
}

namespace {

std::vector<std::string>* encodedListFor(SignatureStore& store, const StoreFile& file) {
    switch (file.list) {
    case StoreList::Location:
        return &store.locationLists[static_cast<std::size_t>(file.index - 1)];
    case StoreList::TrustedPaths:
        return &store.trustedPaths;
    case StoreList::WatchedFolders:
        return &store.watchedFolders;
    default:
        return nullptr;
    }
}

std::vector<std::string>* decodedListFor(SignatureStore& store, const StoreFile& file) {
    switch (file.list) {
    case StoreList::SearchMenuEntries:
        return &store.searchMenuEntries;
    case StoreList::Library:
        return &store.libraryLists.emplace_back();
    case StoreList::ExcludedPaths:
        return &store.excludedPaths;
    default:
        return nullptr;
    }
}

// Streams a ZIP list into its key table or name list. An unreadable list is an empty list;
// why it could not be read is kept as a warning for the callers that tell (the windows keep
// silent about it).
std::optional<std::string> loadZipList(SignatureStore& store, StoreList list,
                                       const std::filesystem::path& path,
                                       const StoreOptions& options) {
    Result<void> read;
    if (KeyTable* table = keyTableOf(store, list)) {
        KeyTable::Builder builder;
        // A key line takes 13 or 14 bytes.
        read = forEachZipListLine(
            path, options.zipPassword, options.maxListBytes,
            [&](std::uint64_t declared) { builder.reserve(declared / 13); },
            [&](std::string_view line) { builder.add(line); });
        if (read) *table = builder.finish();
    } else {
        HexLineList::Builder builder;
        HexLineList* names = nameListOf(store, list);
        // A name keeps half its text and a length byte.
        read = forEachZipListLine(
            path, options.zipPassword, options.maxListBytes,
            [&](std::uint64_t declared) { builder.reserveBytes(declared / 2 + declared / 32); },
            [&](std::string_view line) { builder.add(line); });
        if (read) *names = builder.finish();
    }
    if (!read) return read.error().message;
    return std::nullopt;
}

// Reads a run of ZIP lists on two threads: they can't fail the load and each fills its own
// set, so the order they finish in does not matter.
// An exception of either thread (memory running out) is thrown again once both are joined.
void loadZipBatch(StoreLoad& load, const std::vector<const StoreFile*>& batch,
                  const std::filesystem::path& folder, const StoreOptions& options) {
    std::atomic<std::size_t> next{0};
    std::vector<std::optional<std::string>> warnings(batch.size());
    auto work = [&] {
        for (std::size_t i; (i = next++) < batch.size();) {
            const StoreFile& file = *batch[i];
            warnings[i] = loadZipList(load.store, file.list,
                                      platform::programFile(folder, file.name), options);
        }
    };
    std::exception_ptr helperFailure;
    std::thread helper([&] {
        try {
            work();
        } catch (...) {
            helperFailure = std::current_exception();
            next = batch.size(); // the other thread stops at its next list
        }
    });
    try {
        work();
    } catch (...) {
        next = batch.size();
        helper.join();
        throw;
    }
    helper.join();
    if (helperFailure) std::rethrow_exception(helperFailure);
    for (auto& w : warnings)
        if (w) load.warnings.push_back(std::move(*w));
}

// Loads one file; an error only for a file that must exist.
Result<void> loadFile(StoreLoad& load, const StoreFile& file, const std::filesystem::path& path,
                      const StoreOptions& options) {
    SignatureStore& store = load.store;
    switch (file.form) {
    case StoredForm::DecodedAtLoad: {
        auto read = ReadListFile(path, file.seed, *decodedListFor(store, file));
        // A missing search-menu list only leaves the menus with their own captions.
        if (!read && file.list != StoreList::SearchMenuEntries) return read;
        return {};
    }
    case StoredForm::Plain: {
        auto bytes = readFileBytes(path);
        if (!bytes) return bytes.error();
        store.unconsultedDeep.emplace_back().adoptLines(ansiBufferToUtf8(std::move(*bytes)));
        return {};
    }
    case StoredForm::Zip:
        if (auto w = loadZipList(store, file.list, path, options))
            load.warnings.push_back(std::move(*w));
        return {};
    case StoredForm::DecodedAtUse: {
        auto lines = readRawLines(path);
        if (!lines) return lines.error();
        auto& target = *encodedListFor(store, file);
        target.insert(target.end(), lines->begin(), lines->end());
        return {};
    }
    case StoredForm::ZipDecodedAtUse: {
        auto text = readZipListText(path, options.zipPassword, options.maxListBytes);
        if (!text) {
            load.warnings.push_back(text.error().message);
            return {};
        }
        auto lines = splitLines(*text);
        auto& target = *encodedListFor(store, file);
        target.insert(target.end(), lines.begin(), lines.end());
        return {};
    }
    }
    return {};
}

void expandPathLists(SignatureStore& store, const SpecialFolderList& folders) {
    for (const auto& entry : store.excludedPaths)
        if (isPathEntry(entry)) store.excludedFullPaths.add(ExpandPathEntry(folders, entry));
    for (const auto& line : store.trustedPaths) {
        std::string entry = DecodeLine(line, ScannerListFileSeed);
        if (isPathEntry(entry)) store.trustedFullPaths.add(ExpandPathEntry(folders, entry));
    }
}

} // namespace

bool isPathEntry(std::string_view entry) {
    return entry.find(',') != std::string_view::npos;
}

std::size_t SignatureStore::locationEntryTotal() const {
    std::size_t total = 0;
    for (const auto& list : locationLists)
        total += list.size();
    return total;
}

namespace {

// The ZIP lists read from their files (not from the cache), with the warnings they gave.
struct ReadZipLists {
    std::optional<StoreCache> cache;
    std::size_t firstWarning = 0;
    std::size_t warningCount = 0;
};

} // namespace

static void loadEveryFile(StoreLoad& load, const std::filesystem::path& programFolder,
                          const StoreOptions& options, const SpecialFolderList& folders,
                          ReadZipLists& read) {
    const auto& files = signatureStoreFiles();
    for (std::size_t i = 0; i < files.size(); ++i) {
        const StoreFile& file = files[i];
        if (file.form == StoredForm::Zip) {
            std::vector<const StoreFile*> batch;
            for (; i < files.size() && files[i].form == StoredForm::Zip; ++i)
                batch.push_back(&files[i]);
            --i;
            // The stamp is taken before the files are read: a file that changes meanwhile
            // makes the next load read it again.
            std::optional<StoreCache> cache;
            if (options.useCache) cache.emplace(programFolder, options);
            if (cache && cache->open(load.store, load.warnings)) {
                load.cacheUse = StoreCacheUse::Opened;
                continue;
            }
            read.firstWarning = load.warnings.size();
            loadZipBatch(load, batch, programFolder, options);
            read.warningCount = load.warnings.size() - read.firstWarning;
            read.cache = std::move(cache);
            continue;
        }
        auto path = platform::programFile(programFolder, file.name);
        if (auto r = loadFile(load, file, path, options); !r) {
            load.error = openErrorMessage(path, r.error());
            break;
        }
    }
    expandPathLists(load.store, folders);
    load.store.excludedFullPaths.buildIndex();
    load.store.trustedFullPaths.buildIndex();
}

// The lines of the ZIP lists in all.
static std::size_t zipListLines(const SignatureStore& store) {
    std::size_t lines = 0;
    for (const StoreFile& file : signatureStoreFiles()) {
        if (file.form != StoredForm::Zip) continue;
        if (const KeyTable* table = keyTableOf(store, file.list))
            lines += table->size();
        else
            lines += nameListOf(store, file.list)->size();
    }
    return lines;
}

// Writes the cache file (or drops one of longer lists when these are too short for one);
// the load stays whole whatever happens to it.
static void writeCache(StoreLoad& load, const ReadZipLists& read, const StoreOptions& options) {
    try {
        if (zipListLines(load.store) < options.minCachedLines) {
            read.cache->remove();
            load.cacheUse = StoreCacheUse::TooShort;
            return;
        }
        auto written = read.cache->write(
            load.store, std::span(load.warnings).subspan(read.firstWarning, read.warningCount));
        load.cacheUse = written ? StoreCacheUse::Written : StoreCacheUse::NotWritten;
        if (!written) load.cacheProblem = written.error().message;
    } catch (const std::exception& e) {
        load.cacheUse = StoreCacheUse::NotWritten;
        load.cacheProblem = e.what();
    }
}

StoreLoad LoadSignatureStore(const std::filesystem::path& programFolder,
                             const std::string& zipPassword, const SpecialFolderList& folders) {
    return LoadSignatureStore(programFolder, StoreOptions{zipPassword}, folders);
}

StoreLoad LoadSignatureStore(const std::filesystem::path& programFolder,
                             const StoreOptions& options, const SpecialFolderList& folders) {
    StoreLoad load;
    try {
        ReadZipLists read;
        loadEveryFile(load, programFolder, options, folders, read);
        if (read.cache && !load.error) writeCache(load, read, options);
    } catch (const std::exception& e) {
        // Memory ran out (or the like): the lists are dropped, the load reports it.
        FreeSignatureStore(load.store);
        load.warnings.clear();
        load.cacheUse = StoreCacheUse::Off;
        load.error = std::string("Cannot load the signature lists: ") + e.what();
    }
    return load;
}

void FreeSignatureStore(SignatureStore& store) {
    store = SignatureStore{};
}

} // namespace veskar::scanner
