#include "common/PackageSignature.h"
#include "tools/ToolCommand.h"

#include <ostream>

namespace veskar::tools {

// keygen PRIVATE_FILE: a new signing key; prints the public key for [update] public_key.
int runKeygen(const Args& args, ToolStreams& io) {
    if (args.size() != 1) {
        printUsage(io.err);
        return ExitUsage;
    }
    auto publicKey = generateSigningKey(args[0]);
    if (!publicKey) {
        io.err << "veskar-data: " << publicKey.error().message << "\n";
        return ExitFailed;
    }
    io.out << *publicKey << "\n";
    return ExitOk;
}

// sign PRIVATE_FILE FILE...: writes FILE.sig beside each file.
int runSign(const Args& args, ToolStreams& io) {
    if (args.size() < 2) {
        printUsage(io.err);
        return ExitUsage;
    }
    int status = ExitOk;
    for (std::size_t i = 1; i < args.size(); ++i)
        if (auto r = signFile(args[0], args[i]); !r) {
            io.err << "veskar-data: " << r.error().message << "\n";
            status = ExitFailed;
        }
    return status;
}

} // namespace veskar::tools
