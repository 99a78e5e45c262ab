#include "common/PackageSignature.h"
#include "common/TextFile.h"
#include "common/UpdateManifest.h"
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

// sign-release PRIVATE_FILE FOLDER: signs a release laid out as on the update server: a
// statement for each package and the installer present, naming it and its manifest line,
// then the manifest itself (last, so a half-signed release never verifies).
int runSignRelease(const Args& args, ToolStreams& io) {
    if (args.size() != 2) {
        printUsage(io.err);
        return ExitUsage;
    }
    const std::filesystem::path key = args[0], folder = args[1];
    auto bytes = readFileBytes(folder / ManifestServerName);
    if (!bytes) {
        io.err << "veskar-data: " << bytes.error().message << "\n";
        return ExitFailed;
    }
    UpdateManifest manifest = parseManifest(*bytes);
    if (manifest.lines.size() < 5) {
        io.err << "veskar-data: " << (folder / ManifestServerName).string()
               << " has fewer than five lines\n";
        return ExitFailed;
    }
    for (const ReleaseFile& file : ReleaseFiles) {
        std::filesystem::path path = folder / file.serverName;
        std::error_code ec;
        if (!std::filesystem::exists(path, ec)) continue;
        const std::string& version = manifest.lines[file.line];
        if (auto r = signRelease(key, path, file.serverName, version); !r) {
            io.err << "veskar-data: " << r.error().message << "\n";
            return ExitFailed;
        }
        io.out << file.serverName << " " << version << "\n";
    }
    if (auto r = signFile(key, folder / ManifestServerName); !r) {
        io.err << "veskar-data: " << r.error().message << "\n";
        return ExitFailed;
    }
    io.out << ManifestServerName << "\n";
    return ExitOk;
}

} // namespace veskar::tools
