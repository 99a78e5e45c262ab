/*
 * Builds the guard's folder list. It resolves fixed folder codes, adds Downloads under the
 * profile, then the decoded watched-folder lines of the store and the configured ';'-separated
 * entries. Only paths with a drive letter are kept. Any folder lying within another listed one is
 * then dropped. Order is kept, and among duplicates that differ only in case, the first one stays.
 */
#include "guard/GuardFolders.h"

#include "common/ListCipher.h"
#include "common/ListSeeds.h"
#include "common/SplitFields.h"
#include "common/WindowsPath.h"
#include "platform/AsciiCase.h"

#include <algorithm>

namespace veskar::guard {

namespace {

// Whether `inner` is `outer` or lies beneath it, without regard to ASCII case.
bool within(const std::string& inner, const std::string& outer) {
    std::string a = platform::asciiUpperCopy(inner), b = platform::asciiUpperCopy(outer);
    // The backslash check keeps C:\AB from counting as inside C:\A, while C:\A\B does count.
    return a == b || (a.size() > b.size() && a.starts_with(b) && a[b.size()] == '\\');
}

} // namespace

std::vector<std::string> guardFolders(const SpecialFolderList& folders,
                                      const scanner::SignatureStore& store,
                                      const std::string& configured) {
    std::vector<std::string> wanted;
    auto add = [&](std::string folder) {
        std::replace(folder.begin(), folder.end(), '/', '\\');
        folder = withoutTrailingBackslash(folder);
        // A path must start with a drive letter and colon, so an empty or relative result is
        // dropped.
        if (folder.size() >= 2 && folder[1] == ':') wanted.push_back(std::move(folder));
    };
    for (const char* code : {"W", "T", "AD", "AA", "ALA"})
        add(ResolveFolderCode(folders, code));
    if (std::string profile = ResolveFolderCode(folders, "A"); !profile.empty())
        add(profile + "\\Downloads");
    for (const auto& line : store.watchedFolders) {
        auto fields = SplitFields(DecodeLine(line, ScannerListFileSeed), ',');
        // Lines with fewer than three fields are ignored; only the first two fields are used.
        if (fields.size() >= 3) add(ResolveFolderCode(folders, fields[0]) + "\\" + fields[1]);
    }
    for (const auto& folder : SplitFields(configured, ';'))
        if (!folder.empty()) add(folder);

    std::vector<std::string> kept;
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        bool covered = false;
        for (std::size_t j = 0; j < wanted.size() && !covered; ++j)
            covered =
                j != i && within(wanted[i], wanted[j]) && (!within(wanted[j], wanted[i]) || j < i);
        if (!covered) kept.push_back(wanted[i]);
    }
    return kept;
}

} // namespace veskar::guard
