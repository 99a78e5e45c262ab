#include "scanner/ScanRoots.h"

#include "common/TextFile.h"
#include "platform/AsciiCase.h"

namespace veskar::scanner {

using platform::asciiUpperCopy;
using platform::DriveType;

std::vector<std::string> quickScanRoots(const SpecialFolderList& folders) {
    return {ResolveFolderCode(folders, "W")};
}

std::vector<std::string> fullScanRoots(const platform::DriveMap& drives) {
    std::vector<std::string> roots;
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        DriveType type = drives.driveType(letter);
        if (type == DriveType::Removable || type == DriveType::Fixed)
            roots.push_back(std::string{letter, ':'});
    }
    return roots;
}

bool rootsCoverSystem(const std::vector<std::string>& roots, const SpecialFolderList& folders) {
    if (roots.empty()) return false;
    std::string first = asciiUpperCopy(roots.front());
    for (const char* code : {"P", "S", "W"})
        if (first == asciiUpperCopy(ResolveFolderCode(folders, code))) return true;
    return false;
}

std::vector<std::string> readRootList(const std::filesystem::path& programFolder) {
    auto lines = readAnsiLines(programFolder / RootListName);
    return lines ? std::move(*lines) : std::vector<std::string>{};
}

Result<void> writeRootList(const std::filesystem::path& programFolder,
                           const std::vector<std::string>& roots) {
    return writeAnsiLines(programFolder / RootListName, roots);
}

} // namespace veskar::scanner
