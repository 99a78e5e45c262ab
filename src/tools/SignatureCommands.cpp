#include "common/Fingerprint.h"
#include "common/ListCipher.h"
#include "common/ListSeeds.h"
#include "common/ProductSettings.h"
#include "common/TextFile.h"
#include "common/ZipList.h"
#include "platform/ProgramFolder.h"
#include "tools/ToolCommand.h"
#include "tools/ZipListWriter.h"

#include <optional>
#include <ostream>
#include <string_view>

namespace veskar::tools {

namespace {

struct SignatureKind {
    std::string_view option;
    std::string_view keyList;
    std::string_view nameList;  // empty when the kind carries no threat name
    bool firstLineIgnored;      // the scanner never reports a key at line 0 of this list
};

constexpr SignatureKind kKinds[] = {
    {"--name", "data\\lib71.dat", "data\\lib72.dat", false},
    {"--deep", "deep\\DeepExt17.db", "deep\\DeepExt18.db", true},
    {"--clean", "data\\lib73.dat", "", false},
    {"--suspicious", "data\\lib75.dat", "", false},
    {"--deep-suspicious", "deep\\DeepExt19.db", "", false},
    {"--suspicious-clean", "data\\lib74.dat", "", false},
};

// Stands at line 0 of a list whose first line the scanner skips; never a valid key.
constexpr std::string_view kHeaderLine = "#header";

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

int runAddSignatures(const Args& args, ToolStreams& io) {
    const SignatureKind* kind = nullptr;
    std::string threat;
    std::size_t next = 2;
    if (args.size() >= 2) {
        for (const auto& k : kKinds)
            if (args[1] == k.option) kind = &k;
        if (kind && !kind->nameList.empty()) {
            if (args.size() < 3) kind = nullptr;
            else threat = args[next++];
        }
    }
    if (!kind || next >= args.size()) {
        printUsage(io.err);
        return ExitUsage;
    }
    std::filesystem::path folder = args[0];
    std::string password = ProductSettings::load(folder).value(ProductKeys::ZipPassword);
    auto keyPath = platform::programFile(folder, kind->keyList);
    auto keys = loadList(keyPath, password);
    std::optional<Result<std::vector<std::string>>> names;
    if (!kind->nameList.empty())
        names = loadList(platform::programFile(folder, kind->nameList), password);
    if (!keys || (names && !*names)) {
        io.err << "veskar-data: " << (!keys ? keys.error() : names->error()).message << "\n";
        return ExitFailed;
    }
    if (kind->firstLineIgnored && keys->empty()) {
        keys->emplace_back(kHeaderLine);
        if (names) (*names)->emplace_back();
    }

    int status = ExitOk;
    std::string encodedThreat = EncodeLine(threat, ThreatNameSeed);
    for (std::size_t i = next; i < args.size(); ++i) {
        auto digest = fileMd5Text(args[i]);
        if (!digest) {
            io.err << "veskar-data: cannot read " << args[i] << "\n";
            status = ExitFailed;
            continue;
        }
        keys->push_back(ReducedFingerprint(*digest));
        if (names) {
            // The name goes to the same line as its key, even if the name list fell short.
            (*names)->resize(keys->size() - 1);
            (*names)->push_back(encodedThreat);
        }
    }
    auto written = writeZipList(keyPath, *keys, password);
    if (written && names)
        written = writeZipList(platform::programFile(folder, kind->nameList), **names, password);
    if (!written) {
        io.err << "veskar-data: " << written.error().message << "\n";
        return ExitFailed;
    }
    return status;
}

} // namespace veskar::tools
