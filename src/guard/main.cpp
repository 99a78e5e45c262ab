/*
 * Entry point of the guard. It parses the options and checks the program folder. It then either
 * writes a systemd user unit or runs the guard until SIGTERM or SIGINT, whose handlers only set an
 * atomic flag that Guard::run polls. Exit status is 0 on success, and 2 for unknown options, a
 * missing folder, a failed unit write, a failed start or a std::exception while guarding.
 */
#include "common/SystemdUnit.h"
#include "common/UpdateJournal.h"
#include "guard/Guard.h"
#include "platform/ProgramFolder.h"

#include <csignal>
#include <cstdlib>
#include <exception>
#include <iostream>

using namespace veskar;

namespace {

std::atomic<bool> stopRequested{false};

void requestStop(int) {
    // Only an atomic store happens in the handler; the loop sees it in its next round.
    stopRequested = true;
}

void printUsage(std::ostream& out) {
    out << "usage: veskar-guard [--program-folder DIR] [--install-user-unit]\n"
           "  watches the Windows folder, Temp, Desktop, Downloads, AppData, the watched\n"
           "  folders of the lists and product.ini [guard] folders; examines each file\n"
           "  written or moved in, notifies detections and logs them to guard.log;\n"
           "  product.ini [guard] action=quarantine quarantines and removes them\n"
           "  --install-user-unit  write the systemd user unit veskar-guard.service\n";
}

// A positive number from the environment; 0 when unset or not one.
std::size_t numberFromEnvironment(const char* name) {
    const char* text = std::getenv(name);
    if (!text || !*text) return 0;
    char* end = nullptr;
    unsigned long value = std::strtoul(text, &end, 10);
    // Trailing characters are rejected: "64" gives 64, while "64k" and "" give 0, and 0 means no
    // extra limit.
    return *end == '\0' ? value : 0;
}

// Writes the user's systemd unit that runs the guard on the program folder.
int installUserUnit(const std::filesystem::path& folder) {
    std::error_code ec;
    // The unit starts this executable by its resolved path; on error, self is empty.
    std::string self = std::filesystem::read_symlink("/proc/self/exe", ec).string();
    std::string unit = "[Unit]\n"
                       "Description=Veskar real-time protection\n\n"
                       "[Service]\n"
                       "ExecStart=" +
                       systemdCommand({self, "--program-folder", folder.string()}) +
                       "\n"
                       "Restart=on-failure\n\n"
                       "[Install]\n"
                       "WantedBy=default.target\n";
    // On success, the path of the written unit is printed.
    auto written = writeUserUnit("veskar-guard.service", unit);
    if (!written) {
        std::cerr << "veskar-guard: " << written.error().message << "\n";
        return 2;
    }
    std::cout << written->string() << "\n";
    return 0;
}

// Guards the program folder until SIGTERM or SIGINT.
int guardFolder(const std::filesystem::path& folder) {
    std::signal(SIGTERM, requestStop);
    std::signal(SIGINT, requestStop);
    try {
        // An interrupted update of the folder is finished before the store is loaded.
        finishInterruptedUpdate(folder);
        // The notifier is declared before the guard, so the guard, which holds a reference to it,
        // is destroyed first.
        guard::GdbusNotifier notifier;
        guard::GuardOptions options;
        // For tests: a lower watch limit than the kernel's, without changing the system.
        options.maxWatches = numberFromEnvironment("VESKAR_GUARD_MAX_WATCHES");
        guard::Guard guard(folder, options, notifier, std::cerr);
        if (!guard.start()) return 2;
        guard.run(stopRequested);
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "veskar-guard: " << e.what() << "\n";
        return 2;
    }
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::filesystem::path folder = platform::runningProgramFolder();
    bool installUnit = false;
    // --program-folder with no value after it falls through to the unknown-option branch.
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--help" || args[i] == "-h") {
            printUsage(std::cout);
            return 0;
        } else if (args[i] == "--program-folder" && i + 1 < args.size()) {
            // absolute() resolves a relative folder against the current directory.
            folder = std::filesystem::absolute(args[++i]);
        } else if (args[i] == "--install-user-unit") {
            installUnit = true;
        } else {
            std::cerr << "veskar-guard: unknown option " << args[i] << "\n";
            printUsage(std::cerr);
            return 2;
        }
    }
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) {
        std::cerr << "veskar-guard: " << folder.string() << ": not a program folder\n";
        return 2;
    }
    return installUnit ? installUserUnit(folder) : guardFolder(folder);
}
