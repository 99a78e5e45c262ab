/*
 * Implements add-known: every FILE operand becomes a line for the console's known-file lists,
 * either its MD5 digest text or a special-folder path entry, and all accepted lines are added in
 * one call at the end.
 */
#include "common/Fingerprint.h"
#include "common/ProductSettings.h"
#include "tools/KnownLists.h"
#include "tools/ToolCommand.h"

#include <ostream>

namespace veskar::tools {

namespace fs = std::filesystem;

// add-known DIR (--digest | --path) FILE...
int runAddKnown(const Args& args, ToolStreams& io) {
    if (args.size() < 3 || (args[1] != "--digest" && args[1] != "--path")) {
        printUsage(io.err);
        return ExitUsage;
    }
    fs::path folder = args[0];
    bool byDigest = args[1] == "--digest";
    ProductSettings product = ProductSettings::load(folder);
    platform::DriveMap drives = product.drives();
    SpecialFolderList folders = product.specialFolders();
    int status = ExitOk;
    std::vector<std::string> lines;
    for (std::size_t i = 2; i < args.size(); ++i) {
        const std::string& file = args[i];
        if (byDigest) {
            auto digest = fileMd5Text(file);
            if (!digest) {
                io.err << "veskar-data: cannot read " << file << "\n";
                status = ExitFailed;
                continue;
            }
            lines.push_back(*digest);
            continue;
        }
        std::error_code ec;
        // The host path is made absolute and translated through the drive map of the folder's
        // product.ini; a file outside every mapped drive yields nothing and is reported.
        auto windows = drives.toWindows(fs::absolute(file, ec));
        auto entry = windows ? knownPathEntryOf(folders, *windows) : std::nullopt;
        if (!entry) {
            io.err << "veskar-data: " << file
                   << " is on no drive of the program folder, or its path holds a comma\n";
            status = ExitFailed;
            continue;
        }
        lines.push_back(*entry);
    }
    // Files that failed are skipped and the others are still added; a failed write overrides that
    // status with ExitFailed.
    auto added = byDigest ? addKnownDigests(folder, lines) : addKnownPathEntries(folder, lines);
    if (!added) {
        io.err << "veskar-data: " << added.error().message << "\n";
        return ExitFailed;
    }
    return status;
}

} // namespace veskar::tools
