/*
 * Implements the key and digest commands, which share one loop: each file's MD5 digest text is
 * printed either whole or reduced to its key, followed by two spaces and the path.
 */
#include "common/Fingerprint.h"
#include "tools/ToolCommand.h"

#include <ostream>

namespace veskar::tools {

namespace {

// Prints one line per file, "TEXT  PATH"; unreadable files go to the error stream.
int printPerFile(const Args& files, ToolStreams& io, bool keysOnly) {
    if (files.empty()) {
        printUsage(io.err);
        return ExitUsage;
    }
    // One unreadable file makes the exit status ExitFailed, but the remaining files are still
    // printed.
    int status = ExitOk;
    for (const auto& file : files) {
        auto digest = fileMd5Text(file);
        if (!digest) {
            io.err << "veskar-data: cannot read " << file << "\n";
            status = ExitFailed;
            continue;
        }
        io.out << (keysOnly ? ReducedFingerprint(*digest) : *digest) << "  " << file << "\n";
    }
    return status;
}

} // namespace

int runKey(const Args& args, ToolStreams& io) {
    return printPerFile(args, io, true);
}
int runDigest(const Args& args, ToolStreams& io) {
    return printPerFile(args, io, false);
}

} // namespace veskar::tools
