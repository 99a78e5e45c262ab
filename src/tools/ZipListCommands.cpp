/*
 * Implements zip-list and unzip-list over a shared option parser. zip-list reads a text file,
 * splits it into lines and writes them as an encrypted ZIP list; unzip-list reads such a list and
 * prints its lines to standard output.
 */
#include "common/ProductSettings.h"
#include "common/TextFile.h"
#include "common/ZipList.h"
#include "tools/ToolCommand.h"
#include "tools/ZipListWriter.h"

#include <optional>
#include <ostream>

namespace veskar::tools {

namespace {

struct ZipArgs {
    std::string password;
    Args files;
};

// Takes --program-folder DIR or --password PW, then the file operands.
std::optional<ZipArgs> parseZipArgs(const Args& args, std::size_t operandCount) {
    ZipArgs parsed;
    std::optional<std::string> password;
    std::string folder = ".";
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // An option needs a following value, so "--password" as the last argument falls through to
        // the refusal below; the last occurrence of each option wins.
        if ((a == "--password" || a == "--program-folder") && i + 1 < args.size()) {
            (a == "--password" ? password.emplace() : folder) = args[++i];
        } else if (a.starts_with("--")) {
            return std::nullopt;
        } else {
            parsed.files.push_back(a);
        }
    }
    // Operands may come before, between or after the options, but their count must be exact.
    if (parsed.files.size() != operandCount) return std::nullopt;
    // An explicit password takes precedence; the folder's product.ini is read only when no
    // --password was given.
    parsed.password =
        password ? *password : ProductSettings::load(folder).value(ProductKeys::ZipPassword);
    return parsed;
}

} // namespace

int runZipList(const Args& args, ToolStreams& io) {
    auto parsed = parseZipArgs(args, 2);
    if (!parsed) {
        printUsage(io.err);
        return ExitUsage;
    }
    auto bytes = readFileBytes(parsed->files[0]);
    if (!bytes) {
        io.err << "veskar-data: " << bytes.error().message << "\n";
        return ExitFailed;
    }
    auto written = writeZipList(parsed->files[1], splitLines(*bytes), parsed->password);
    if (!written) {
        io.err << "veskar-data: " << written.error().message << "\n";
        return ExitFailed;
    }
    return ExitOk;
}

int runUnzipList(const Args& args, ToolStreams& io) {
    auto parsed = parseZipArgs(args, 1);
    if (!parsed) {
        printUsage(io.err);
        return ExitUsage;
    }
    auto text = readZipListText(parsed->files[0], parsed->password);
    if (!text) {
        io.err << "veskar-data: cannot read the ZIP list " << parsed->files[0] << "\n";
        return ExitFailed;
    }
    for (const auto& line : splitLines(*text))
        io.out << line << "\n";
    return ExitOk;
}

} // namespace veskar::tools
