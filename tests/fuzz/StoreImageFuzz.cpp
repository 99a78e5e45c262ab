// A compiled store file damaged anywhere: the input is a run of patches (a 4-byte offset and
// a byte to XOR there) on a sound file, or, after a first byte 'R', the whole file. Reading it
// must never crash, and a file that is taken must answer exactly as the sound one.
#include "FuzzSupport.h"
#include "common/ListCipher.h"
#include "scanner/StoreImage.h"

#include <cstring>
#include <sstream>

namespace {

using namespace veskar;

constexpr const char* Stamp = "stamp of the lists";
const char* const Keys[] = {"A00000000001", "B00000000002", "a00000000001", "C00000000003"};

scanner::SignatureStore soundStore() {
    scanner::SignatureStore store;
    KeyTable::Builder keys;
    HexLineList::Builder names;
    for (const char* key : Keys) {
        keys.add(key);
        names.add(HexEncode(std::string("Trojan.") + key));
    }
    store.signatureKeys = keys.finish();
    store.signatureNames = names.finish();
    KeyTable::Builder clean;
    clean.add("C00000000003");
    store.cleanKeys = clean.finish();
    return store;
}

std::string answersOf(const scanner::SignatureStore& store, const std::vector<std::string>& w) {
    std::string out;
    for (const auto& warning : w)
        out += warning + "\n";
    for (const KeyTable* table : {&store.signatureKeys, &store.cleanKeys, &store.suspiciousKeys})
        for (const char* key : Keys)
            out += table->find(key) ? std::to_string(*table->find(key)) + " " : "- ";
    for (std::size_t i = 0; i < store.signatureNames.size(); ++i)
        out += std::string(store.signatureNames.bytes(i)) + "\n";
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string sound = [] {
        std::ostringstream out;
        const std::string warnings[] = {"a warning"};
        scanner::writeStoreImage(out, Stamp, "/folder", soundStore(), warnings);
        return out.str();
    }();
    static const std::string soundAnswers = [] {
        scanner::SignatureStore store;
        std::vector<std::string> warnings;
        auto copy = std::make_shared<std::vector<std::uint64_t>>(sound.size() / 8 + 1);
        std::memcpy(copy->data(), sound.data(), sound.size());
        std::string_view image(reinterpret_cast<const char*>(copy->data()), sound.size());
        if (scanner::readStoreImage(image, copy, Stamp, "/folder", store, warnings) !=
            scanner::StoreImageFault::None)
            std::abort();
        return answersOf(store, warnings);
    }();

    std::string bytes = sound;
    if (size > 0 && data[0] == 'R') {
        bytes.assign(reinterpret_cast<const char*>(data) + 1, size - 1);
    } else {
        for (std::size_t at = 0; at + 5 <= size; at += 5) {
            std::uint32_t offset = 0;
            std::memcpy(&offset, data + at, 4);
            if (!bytes.empty()) bytes[offset % bytes.size()] ^= static_cast<char>(data[at + 4]);
        }
    }
    // The file as a mapping holds it: aligned, kept alive by its owner.
    auto copy = std::make_shared<std::vector<std::uint64_t>>(bytes.size() / 8 + 1);
    std::memcpy(copy->data(), bytes.data(), bytes.size());
    std::string_view image(reinterpret_cast<const char*>(copy->data()), bytes.size());
    scanner::SignatureStore store;
    std::vector<std::string> warnings;
    if (scanner::readStoreImage(image, copy, Stamp, "/folder", store, warnings) ==
            scanner::StoreImageFault::None &&
        answersOf(store, warnings) != soundAnswers)
        std::abort();
    return 0;
}
