/*
 * Implements add-signatures: after the folder and kind, a named kind takes the threat name as the
 * next operand, and every remaining file contributes its reduced MD5 key.
 */
#include "common/Fingerprint.h"
#include "tools/SignatureLists.h"
#include "tools/ToolCommand.h"

#include <ostream>

namespace veskar::tools {

int runAddSignatures(const Args& args, ToolStreams& io) {
    std::size_t next = 2;
    bool ok = args.size() >= 3 && isSignatureKind(args[1]);
    std::string threat;
    if (ok && signatureKindHasName(args[1])) {
        threat = args[next++];
        // A named kind still needs at least one file after the threat name, so "DIR --name T" with
        // three operands is refused.
        ok = next < args.size();
    }
    if (!ok) {
        printUsage(io.err);
        return ExitUsage;
    }
    int status = ExitOk;
    std::vector<std::string> keys;
    for (std::size_t i = next; i < args.size(); ++i) {
        auto digest = fileMd5Text(args[i]);
        if (!digest) {
            io.err << "veskar-data: cannot read " << args[i] << "\n";
            status = ExitFailed;
            continue;
        }
        keys.push_back(ReducedFingerprint(*digest));
    }
    if (auto r = addSignatureKeys(args[0], args[1], threat, keys); !r) {
        io.err << "veskar-data: " << r.error().message << "\n";
        return ExitFailed;
    }
    return status;
}

} // namespace veskar::tools
