#include "tools/SignatureLists.h"

#include "common/ListCipher.h"
#include "common/ListSeeds.h"
#include "common/ProductSettings.h"
#include "common/StoreLayout.h"
#include "common/TextFile.h"
#include "common/ZipList.h"
#include "platform/ProgramFolder.h"
#include "tools/ZipListWriter.h"

#include <cerrno>
#include <optional>

namespace veskar::tools {

namespace {

struct SignatureKind {
    std::string_view option;
    StoreList keyList;
    std::optional<StoreList> nameList; // for the kinds that carry a threat name
    bool firstLineIgnored;             // the scanner never reports a key at line 0
};

const SignatureKind kKinds[] = {
    {"--name", StoreList::SignatureKeys, StoreList::SignatureNames, false},
    {"--deep", StoreList::DeepSignatureKeys, StoreList::DeepSignatureNames, true},
    {"--clean", StoreList::CleanKeys, std::nullopt, false},
    {"--suspicious", StoreList::SuspiciousKeys, std::nullopt, false},
    {"--deep-suspicious", StoreList::DeepSuspiciousKeys, std::nullopt, false},
    {"--suspicious-clean", StoreList::SuspiciousCleanKeys, std::nullopt, false},
};

// Stands at line 0 of a list whose first line the scanner skips; never a valid key.
constexpr std::string_view kHeaderLine = "#header";

const SignatureKind* kindOf(std::string_view option) {
    for (const auto& k : kKinds)
        if (k.option == option) return &k;
    return nullptr;
}

// The lines of an existing ZIP list; a missing file is an empty list, an unreadable one an
// error (it must not be overwritten).
Result<std::vector<std::string>> loadList(const std::filesystem::path& path,
                                          const std::string& password) {
    if (!std::filesystem::exists(path)) return std::vector<std::string>{};
    auto text = readZipListText(path, password);
    if (!text) return Error{EIO, "cannot read the ZIP list " + path.string()};
    return splitLines(*text);
}

} // namespace

bool isSignatureKind(std::string_view option) {
    return kindOf(option) != nullptr;
}

bool signatureKindHasName(std::string_view option) {
    const SignatureKind* kind = kindOf(option);
    return kind && kind->nameList.has_value();
}

Result<void> addSignatureKeys(const std::filesystem::path& folder, std::string_view option,
                              const std::string& threat, const std::vector<std::string>& newKeys) {
    const SignatureKind* kind = kindOf(option);
    if (!kind) return Error{EINVAL, "unknown signature kind " + std::string(option)};
    std::string password = ProductSettings::load(folder).value(ProductKeys::ZipPassword);
    auto keyPath = platform::programFile(folder, storeFileName(kind->keyList));
    auto namePath = kind->nameList ? platform::programFile(folder, storeFileName(*kind->nameList))
                                   : std::filesystem::path();
    auto keys = loadList(keyPath, password);
    if (!keys) return keys.error();
    std::optional<std::vector<std::string>> names;
    if (kind->nameList) {
        auto loaded = loadList(namePath, password);
        if (!loaded) return loaded.error();
        names = std::move(*loaded);
    }
    if (kind->firstLineIgnored && keys->empty()) {
        keys->emplace_back(kHeaderLine);
        if (names) names->emplace_back();
    }
    std::string encodedThreat = EncodeLine(threat, ThreatNameSeed);
    for (const auto& key : newKeys) {
        keys->push_back(key);
        if (names) {
            // The name goes to the same line as its key, even if the name list fell short.
            names->resize(keys->size() - 1);
            names->push_back(encodedThreat);
        }
    }
    if (auto r = writeZipList(keyPath, *keys, password); !r) return r;
    if (names) return writeZipList(namePath, *names, password);
    return {};
}

} // namespace veskar::tools
