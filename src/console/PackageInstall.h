#pragma once

#include "common/SevenZipExtract.h"

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace veskar::console {

// Why a package of an update check failed.
enum class FailureReason {
    None,
    Unreachable,       // no answer from the server
    HttpStatus,        // an HTTP error status
    SizeMismatch,      // the body's size is not the announced Content-Length
    TooLarge,          // past [update] max_package_mb, max_unpacked_mb or the item bound
    Signature,         // a missing or bad signature, or bytes that are not the signed ones
    StatementMismatch, // a genuine statement of another package or version
    Unpacking,         // not a 7z archive, damaged data, a CRC error
    DiskFull,
    TestLoad, // the new lists do not load as a signature store
    Switch,   // the unpacked files could not be moved into place
    Cancelled,
};

// The reason's name on veskarupdate's stderr and in its --json ("http-status").
const char* reasonCode(FailureReason reason);
// The reason as the update list names it.
std::string reasonText(FailureReason reason);

struct InstallResult {
    FailureReason reason = FailureReason::None;
    std::string detail;
    bool ok() const { return reason == FailureReason::None; }
};

// A package to put in place: unpacked into its staging folder, the new signature lists
// test-loaded as the scanner loads them (when the package brings any), then switched in
// through the update journal, which also records `record` in up.ini. A package that fails
// before the switch leaves every file of its target as it was.
struct PackageJob {
    std::filesystem::path programFolder;
    std::filesystem::path archive;
    std::string target; // "data", "lib", "deep", or "" for the program folder itself
    std::vector<std::pair<std::string, std::string>> record;
    sevenzip::ExtractLimits limits;
};

InstallResult installPackage(const sevenzip::Library& library, const PackageJob& job);

// Loads the signature store of the program folder with the files of `stage` in place of
// those of `target`, as the scanner would after the switch. Answers why it would not load,
// or nothing. Only a load worse than the current one counts (a folder that lacks lists today
// is not blamed on the package).
std::optional<std::string> testLoadStore(const std::filesystem::path& programFolder,
                                         const std::filesystem::path& stage,
                                         const std::string& target);

} // namespace veskar::console
