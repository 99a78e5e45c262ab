#pragma once

#include "common/SevenZipLibrary.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace veskar::sevenzip {

// What packing did: the archive written whole, or why not; and the files left out.
struct PackReport {
    bool written = false;
    std::string error;                   // when not written
    std::vector<std::string> unreadable; // listed files that could not be opened
};

// Writes a solid 7z archive (LZMA, normal strength) of `files` in their order, each stored
// under its file name only, the data encrypted with `password` and the names not. A file that
// can't be opened is left out and named in the report; an archive that could not be written
// whole is removed. `progress` gets bytes packed of the total and may answer false to stop.
PackReport
packArchive(const Library& library, const std::filesystem::path& archive,
            const std::vector<std::filesystem::path>& files, const std::string& password,
            const std::function<bool(std::uint64_t done, std::uint64_t total)>& progress = {});

} // namespace veskar::sevenzip
