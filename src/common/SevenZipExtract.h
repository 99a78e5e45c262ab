#pragma once

#include "common/SevenZipLibrary.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace veskar::sevenzip {

// What an extraction did: every item's file written, or why not.
struct ExtractReport {
    bool opened = false;             // the archive is a 7z archive the library could read
    std::size_t written = 0;         // files written into the target folder
    std::vector<std::string> failed; // items (or the archive) that could not be written whole
    bool diskFull = false;           // a write failed for want of space
    std::string overLimit;           // the bound the archive went past, if any
    bool ok() const { return opened && failed.empty() && overLimit.empty(); }
};

// Bounds of one extraction: an archive past them fails as a whole.
struct ExtractLimits {
    std::uint64_t maxBytes = 2048ull << 20; // all items together, unpacked
    std::uint32_t maxItems = 100000;
};

// Unpacks every item of a 7z archive into `target`, each under the last component of its
// stored name (stored folders dropped, an item named "", "." or ".." skipped), so nothing is
// ever written outside `target`. Missing folders of `target` are created; an existing file
// is replaced, and the later item in archive order wins. Each file is written to a temporary
// name in `target` and renamed only when the library reports it whole, so a failed item never
// leaves a half-written file in place. Data is streamed, never held whole. The written files
// and the folder are synced once at the end, not one by one.
ExtractReport extractArchive(const Library& library, const std::filesystem::path& archive,
                             const std::filesystem::path& target, const ExtractLimits& limits = {});

} // namespace veskar::sevenzip
