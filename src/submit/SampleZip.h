#pragma once

#include "common/Result.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace veskar::submit {

// A file to pack: where it is, and the name its entry gets (its folder path kept, in the
// archive's forward-slash form).
struct SampleFile {
    std::filesystem::path native;
    std::string entryName;
};

// The entry name of a Windows path: the folders and name after the drive, "/" between them
// ("C:\a\b.exe" gives "a/b.exe").
std::string entryNameOf(const std::string& windowsPath);

// Writes a zip of the files, every entry encrypted with the traditional PKWARE encryption
// under `password`; `percent` reports the packing progress. An empty list gives an empty
// archive.
Result<void> ZipSamples(const std::vector<SampleFile>& files, const std::filesystem::path& archive,
                        const std::string& password,
                        const std::function<void(int percent)>& percent = {});

} // namespace veskar::submit
