/*
 * Turns the configured scan roots into the paths a scan walks, and tells whether a root list
 * starts at one of the system locations. Both functions compare paths by ASCII letter case only.
 */
#include "scanner/ScanRoots.h"

#include "platform/AsciiCase.h"
#include "platform/DriveFiles.h"

namespace veskar::scanner {

bool rootsCoverSystem(const std::vector<std::string>& roots, const SpecialFolderList& folders) {
    if (roots.empty()) return false;
    std::string first = platform::asciiUpperCopy(roots.front());
    // Only the first root is tested. A list that starts with a user folder gives false even if the
    // system drive comes later in it.
    for (const char* code : {"P", "S", "W"})
        if (first == platform::asciiUpperCopy(ResolveFolderCode(folders, code))) return true;
    return false;
}

} // namespace veskar::scanner

namespace veskar::scanner {

std::vector<std::string> realScanRoots(const platform::DriveMap& drives,
                                       const std::vector<std::string>& roots,
                                       std::vector<std::string>& refused) {
    std::vector<std::string> kept;
    for (const auto& root : roots) {
        auto normal = drives.normalWindowsPath(root);
        // A root the drive map can't put into Windows form is kept unchanged rather than refused.
        if (!normal) {
            kept.push_back(root);
            continue;
        }
        auto real = platform::realWindowsPath(drives, *normal);
        if (!real)
            refused.push_back(root);
        else if (platform::asciiEqualNoCase(*real, *normal))
            kept.push_back(root); // no link on the way: the root as it was given
        else
            kept.push_back(*real);
    }
    return kept;
}

} // namespace veskar::scanner
