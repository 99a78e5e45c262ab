#include "scanner/ScanRoots.h"

#include "platform/AsciiCase.h"

namespace veskar::scanner {

bool rootsCoverSystem(const std::vector<std::string>& roots, const SpecialFolderList& folders) {
    if (roots.empty()) return false;
    std::string first = platform::asciiUpperCopy(roots.front());
    for (const char* code : {"P", "S", "W"})
        if (first == platform::asciiUpperCopy(ResolveFolderCode(folders, code))) return true;
    return false;
}

} // namespace veskar::scanner
