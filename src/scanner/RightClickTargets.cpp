/*
 * Reads and rewrites the right-click list in the program folder, sorting its entries into folders,
 * which become scan roots, and single files, which stay listed.
 */
#include "scanner/RightClickTargets.h"

#include "common/TextFile.h"
#include "scanner/ScanRoots.h"

namespace veskar::scanner {

std::vector<std::string> readRightClickList(const std::filesystem::path& programFolder) {
    auto lines = readAnsiLines(programFolder / RightClickListName);
    return lines ? std::move(*lines) : std::vector<std::string>{};
}

void clearRightClickList(const std::filesystem::path& programFolder) {
    // Emptied so that a later session does not examine the same files again; a failure
    // only means they are examined again next time.
    (void)writeFileAtomic(programFolder / RightClickListName, "");
}

Result<void> PrepareRightClickTargets(const std::filesystem::path& programFolder,
                                      const platform::DriveMap& drives,
                                      std::atomic<std::int32_t>& rightClickFileCount) {
    std::vector<std::string> folders;
    std::vector<std::string> files;
    for (std::string line : readRightClickList(programFolder)) {
        if (line.empty()) continue;
        if (line.back() == '\\') line.pop_back();
        auto native = drives.toNative(line);
        std::error_code ec;
        // A line with no native path, or whose directory check fails, is taken as a single file.
        bool isFolder = native && std::filesystem::is_directory(*native, ec);
        (isFolder ? folders : files).push_back(std::move(line));
    }
    rightClickFileCount += static_cast<std::int32_t>(files.size());
    // The root list is written first; if that write fails, veskar.tmp is left as it was. Rewriting
    // veskar.tmp keeps only the files and drops the folders and the empty lines.
    if (auto r = writeRootList(programFolder, folders); !r) return r;
    return writeAnsiLines(programFolder / RightClickListName, files);
}

} // namespace veskar::scanner
