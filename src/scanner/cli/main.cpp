/*
 * Entry point of veskarscan. Help wins over everything, then the timer options, then a scan. A
 * usage error prints the reason and the usage on stderr with status 2, and an exception escaping
 * the scan also ends with status 2.
 */
#include "platform/DirectoryLister.h"
#include "platform/ProgramFolder.h"
#include "scanner/cli/ScanCommand.h"
#include "scanner/cli/ScanTimer.h"

#include <unistd.h>

#include <exception>
#include <iostream>

using namespace veskar::scanner::cli;

int main(int argc, char** argv) {
    // The program name is dropped, as parseScanOptions and handleTimerOptions expect.
    std::vector<std::string> args(argv + 1, argv + argc);
    veskar::platform::allowManyOpenFolders();
    for (const auto& a : args)
        if (a == "--help" || a == "-h") {
            printScanUsage(std::cout);
            return ExitClean;
        }
    if (int status = handleTimerOptions(args, veskar::platform::runningProgramFolder(), std::cout,
                                        std::cerr);
        status >= 0)
        return status;
    std::string problem;
    auto options = parseScanOptions(args, problem);
    if (!options) {
        std::cerr << "veskarscan: " << problem << "\n";
        printScanUsage(std::cerr);
        return ExitError;
    }
    // The progress line is drawn only when stderr is a terminal, so redirected error output gets
    // no carriage-return redraws.
    ScanStreams io{std::cout, std::cerr, ::isatty(STDERR_FILENO) == 1};
    try {
        return runScan(*options, veskar::platform::runningProgramFolder(), io);
    } catch (const std::exception& e) {
        std::cerr << "veskarscan: " << e.what() << "\n";
        return ExitError;
    }
}
