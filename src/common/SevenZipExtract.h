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
    bool ok() const { return opened && failed.empty(); }
};

// Unpacks every item of a 7z archive into `target`, each under the last component of its
// stored name (stored folders dropped, an item named "", "." or ".." skipped), so nothing is
// ever written outside `target`. Missing folders of `target` are created; an existing file
// is replaced, and the later item in archive order wins. Each file is written to a temporary
// name in `target` and renamed only when the library reports it whole, so a failed item never
// leaves a half-written file in place. Data is streamed, never held whole.
ExtractReport extractArchive(const Library& library, const std::filesystem::path& archive,
                             const std::filesystem::path& target);

} // namespace veskar::sevenzip
