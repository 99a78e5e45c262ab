#pragma once

#include "scanner/cli/ScanActions.h"

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace veskar::scanner::cli {

inline constexpr int ExitClean = 0;
inline constexpr int ExitFound = 1;
inline constexpr int ExitError = 2;
inline constexpr int ExitActionFailed = 3; // --remove or --quarantine left a file

inline constexpr unsigned MaxJobs = 256;

struct ScanOptions {
    std::optional<std::filesystem::path> programFolder;
    bool quick = false;
    bool full = false;
    bool heuristic = true;
    bool json = false;
    unsigned jobs = 0; // 0: one per processor core
    FileAction action = FileAction::None;
    std::vector<std::string> excludes; // Windows-path globs
    std::optional<std::filesystem::path> logFile;
    bool infectedOnly = false; // no summary
    std::vector<std::string> paths;
};

// Parses the command line (without the program name); nothing on a usage error, with the
// reason in `problem`.
std::optional<ScanOptions> parseScanOptions(const std::vector<std::string>& args,
                                            std::string& problem);

struct ScanStreams {
    std::ostream& out;
    std::ostream& err;
    bool progress; // draw a progress line on `err`
};

// Runs one scan session and prints what it finds; answers the exit status.
int runScan(const ScanOptions& options, const std::filesystem::path& defaultProgramFolder,
            ScanStreams& io);

void printScanUsage(std::ostream& out);

} // namespace veskar::scanner::cli
