#pragma once

#include "common/Result.h"
#include "platform/UniqueFd.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace veskar::submit {

// A file to pack, already open (so what is packed is the file that was checked, never what
// a link put in its place later), and the name its entry gets (its folder path kept, in the
// archive's forward-slash form).
struct SampleFile {
    std::shared_ptr<platform::UniqueFd> file;
    std::string entryName;
};

// Opens a file of the program's own for packing; nothing when it is no readable regular file.
std::optional<SampleFile> openOwnFile(const std::filesystem::path& native, std::string entryName);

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
