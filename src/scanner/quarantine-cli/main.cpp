/*
 * Entry point of veskar-quarantine: passes the arguments, without the program name, to
 * runQuarantineCommand. Any exception that escapes becomes status 2 with its message on stderr.
 */
#include "platform/ProgramFolder.h"
#include "scanner/quarantine-cli/QuarantineCommand.h"

#include <exception>
#include <iostream>

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    try {
        return veskar::scanner::cli::runQuarantineCommand(
            args, veskar::platform::runningProgramFolder(), std::cout, std::cerr);
    } catch (const std::exception& e) {
        std::cerr << "veskar-quarantine: " << e.what() << "\n";
        return veskar::scanner::cli::QuarantineExitError;
    }
}
