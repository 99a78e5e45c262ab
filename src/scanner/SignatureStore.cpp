#include "scanner/SignatureStore.h"

#include "common/Gb18030.h"
#include "common/ListCipher.h"
#include "common/ListSeeds.h"
#include "common/TextFile.h"
#include "common/ZipList.h"
#include "platform/ProgramFolder.h"
#include "scanner/StoreLayout.h"

#include <cstring>

namespace veskar::scanner {

namespace {

std::string openErrorMessage(const std::filesystem::path& path, const Error& error) {
    return "Cannot open file \"" + path.string() + "\". " + std::strerror(error.code);
}

KeyedSet* keyedSetFor(SignatureStore& store, StoreList list) {
    switch (list) {
    case StoreList::SignatureKeys: return &store.signatureKeys;
    case StoreList::SignatureNames: return &store.signatureNames;
    case StoreList::CleanKeys: return &store.cleanKeys;
    case StoreList::DeepSignatureKeys: return &store.deepSignatureKeys;
    case StoreList::DeepSignatureNames: return &store.deepSignatureNames;
    case StoreList::SuspiciousCleanKeys: return &store.suspiciousCleanKeys;
    case StoreList::SuspiciousKeys: return &store.suspiciousKeys;
    case StoreList::DeepSuspiciousKeys: return &store.deepSuspiciousKeys;
    default: return nullptr;
    }
}

std::vector<std::string>* encodedListFor(SignatureStore& store, const StoreFile& file) {
    switch (file.list) {
    case StoreList::Location: return &store.locationLists[static_cast<std::size_t>(file.index - 1)];
    case StoreList::TrustedPaths: return &store.trustedPaths;
    case StoreList::WatchedFolders: return &store.watchedFolders;
    default: return nullptr;
    }
}

std::vector<std::string>* decodedListFor(SignatureStore& store, const StoreFile& file) {
    switch (file.list) {
    case StoreList::SearchMenuEntries: return &store.searchMenuEntries;
    case StoreList::Library: return &store.libraryLists.emplace_back();
    case StoreList::ExcludedPaths: return &store.excludedPaths;
    default: return nullptr;
    }
}

// Loads one file; an error only for a file that must exist.
Result<void> loadFile(SignatureStore& store, const StoreFile& file,
                      const std::filesystem::path& path, const std::string& password) {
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
        store.unconsultedDeep.emplace_back().addLinesOf(ansiToUtf8(*bytes));
        return {};
    }
    case StoredForm::Zip:
        // An unreadable ZIP list is an empty list, without a word.
        if (auto text = readZipListText(path, password))
            keyedSetFor(store, file.list)->addLinesOf(*text);
        return {};
    case StoredForm::DecodedAtUse: {
        auto lines = readRawLines(path);
        if (!lines) return lines.error();
        auto& target = *encodedListFor(store, file);
        target.insert(target.end(), lines->begin(), lines->end());
        return {};
    }
    case StoredForm::ZipDecodedAtUse: {
        auto lines = ReadZipList(path, password);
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

bool isPathEntry(std::string_view entry) { return entry.find(',') != std::string_view::npos; }

std::size_t SignatureStore::locationEntryTotal() const {
    std::size_t total = 0;
    for (const auto& list : locationLists) total += list.size();
    return total;
}

StoreLoad LoadSignatureStore(const std::filesystem::path& programFolder,
                             const std::string& zipPassword, const SpecialFolderList& folders) {
    StoreLoad load;
    for (const StoreFile& file : signatureStoreFiles()) {
        auto path = platform::programFile(programFolder, file.name);
        if (auto r = loadFile(load.store, file, path, zipPassword); !r) {
            load.error = openErrorMessage(path, r.error());
            break;
        }
    }
    expandPathLists(load.store, folders);
    return load;
}

void FreeSignatureStore(SignatureStore& store) { store = SignatureStore{}; }

} // namespace veskar::scanner
