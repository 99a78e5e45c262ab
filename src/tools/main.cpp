/*
 * Entry point of veskar-data: looks up the first argument in a fixed table of commands and passes
 * the remaining arguments as Args to the matching runner, together with the process's standard
 * streams.
 */
#include "tools/ToolCommand.h"

#include <exception>
#include <iostream>
#include <map>
#include <string_view>

using namespace veskar::tools;

int main(int argc, char** argv) {
    using Runner = int (*)(const Args&, ToolStreams&);
    static const std::map<std::string_view, Runner> commands = {
        {"init", runInit},
        {"demo", runDemo},
        {"key", runKey},
        {"digest", runDigest},
        {"encode", runEncode},
        {"decode", runDecode},
        {"zip-list", runZipList},
        {"unzip-list", runUnzipList},
        {"add-signatures", runAddSignatures},
        {"add-known", runAddKnown},
        {"keygen", runKeygen},
        {"sign", runSign},
        {"sign-release", runSignRelease},
    };
    ToolStreams io{std::cin, std::cout, std::cerr};
    if (argc < 2) {
        printUsage(std::cerr);
        return ExitUsage;
    }
    auto it = commands.find(argv[1]);
    if (it == commands.end()) {
        std::cerr << "veskar-data: unknown command " << argv[1] << "\n";
        printUsage(std::cerr);
        return ExitUsage;
    }
    // An exception escaping any runner is reported on the error stream and turned into ExitFailed
    // instead of ending the process abnormally.
    try {
        return it->second(Args(argv + 2, argv + argc), io);
    } catch (const std::exception& e) {
        std::cerr << "veskar-data: " << e.what() << "\n";
        return ExitFailed;
    }
}
