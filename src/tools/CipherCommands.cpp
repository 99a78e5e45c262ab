/*
 * Implements the encode and decode tool commands. Each takes exactly one seed name, looked up in a
 * fixed table, and passes standard input through EncodeLine or DecodeLine line by line. An unknown
 * name or a wrong argument count prints usage and returns ExitUsage.
 */
#include "common/ListCipher.h"
#include "common/ListSeeds.h"
#include "tools/ToolCommand.h"

#include <istream>
#include <optional>
#include <ostream>
#include <string_view>

namespace veskar::tools {

namespace {

std::optional<std::uint16_t> seedNamed(std::string_view name) {
    struct Named {
        std::string_view name;
        std::uint16_t seed;
    };
    static constexpr Named seeds[] = {
        {"scanner-list", ScannerListFileSeed}, {"library", LibrarySeed},
        {"threat-name", ThreatNameSeed},       {"quarantine", QuarantineSeed},
        {"console-list", ConsoleListFileSeed}, {"snapshot", SnapshotSeed},
    };
    for (const auto& s : seeds)
        if (s.name == name) return s.seed;
    return std::nullopt;
}

int filter(const Args& args, ToolStreams& io, bool encode) {
    std::optional<std::uint16_t> seed;
    if (args.size() == 1) seed = seedNamed(args[0]);
    if (!seed) {
        printUsage(io.err);
        return ExitUsage;
    }
    std::string line;
    while (std::getline(io.in, line)) {
        // A trailing carriage return is dropped so that CRLF input is treated like LF input. Every
        // output line ends with "\n".
        if (!line.empty() && line.back() == '\r') line.pop_back();
        io.out << (encode ? EncodeLine(line, *seed) : DecodeLine(line, *seed)) << "\n";
    }
    return ExitOk;
}

} // namespace

int runEncode(const Args& args, ToolStreams& io) {
    return filter(args, io, true);
}
int runDecode(const Args& args, ToolStreams& io) {
    return filter(args, io, false);
}

} // namespace veskar::tools
