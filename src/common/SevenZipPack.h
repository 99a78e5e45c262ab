#pragma once

#include "common/Result.h"
#include "common/SevenZipLibrary.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace veskar::sevenzip {

// Writes a solid 7z archive (LZMA, normal strength) of `files` in their order, each stored
// under its file name only, the data encrypted with `password` and the names not. A file that
// can't be opened is left out and named in the error, after the others were written; an
// archive that could not be written whole is removed. `progress` gets bytes packed of the
// total and may answer false to stop.
Result<void> packArchive(const Library& library, const std::filesystem::path& archive,
                         const std::vector<std::filesystem::path>& files,
                         const std::string& password,
                         const std::function<bool(std::uint64_t done, std::uint64_t total)>&
                             progress = {});

} // namespace veskar::sevenzip
