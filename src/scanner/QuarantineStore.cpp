#include "scanner/QuarantineStore.h"

#include "common/ListCipher.h"
#include "common/ListSeeds.h"
#include "common/TextFile.h"
#include "common/WindowsPath.h"

#include <chrono>

namespace veskar::scanner {

namespace {

std::mt19937 clockSeeded() {
    return std::mt19937(static_cast<std::mt19937::result_type>(
        std::chrono::steady_clock::now().time_since_epoch().count()));
}

std::string below100(std::mt19937& random) {
    return std::to_string(std::uniform_int_distribution<int>(0, 99)(random));
}

} // namespace

std::string quarantineFolder(const SpecialFolderList& folders) {
    return ResolveFolderCode(folders, "UA") + "\\Veskar ZazeDaduroz\\Quarantine";
}

std::optional<std::filesystem::path> ensureQuarantineFolder(const SpecialFolderList& folders,
                                                            const platform::DriveMap& drives) {
    auto native = drives.toNative(quarantineFolder(folders));
    if (!native) return std::nullopt;
    std::error_code ec;
    std::filesystem::create_directories(*native, ec);
    if (!std::filesystem::is_directory(*native, ec)) return std::nullopt;
    return native;
}

std::string MakeQuarantinePath(const std::string& path, const SpecialFolderList& folders,
                               const std::string& date,
                               const std::function<bool(const std::string&)>& fileExists) {
    std::string base = quarantineFolder(folders) + "\\" + fileNamePart(path);
    std::mt19937 random = clockSeeded();
    std::string candidate = base + ".Veskar";
    if (fileExists(candidate)) candidate = base + date + below100(random) + ".bak";
    random = clockSeeded();
    if (fileExists(candidate)) {
        std::string r1 = below100(random);
        std::string r2 = below100(random);
        candidate = base + date + date + r1 + r2 + ".bak";
    }
    return candidate;
}

std::string encodeQuarantineRecord(const QuarantineRecord& r) {
    return EncodeLine(r.originalPath + ";" + r.date + ";" + r.threatName + ";" + r.quarantinePath,
                      QuarantineSeed);
}

Result<std::vector<std::string>> readQuarantineIndex(const std::filesystem::path& programFolder) {
    return readRawLines(programFolder / QuarantineIndexName);
}

Result<void> writeQuarantineIndex(const std::filesystem::path& programFolder,
                                  const std::vector<std::string>& lines) {
    std::string bytes;
    for (const auto& line : lines)
        bytes += line + "\r\n";
    return writeFileAtomic(programFolder / QuarantineIndexName, bytes);
}

Result<void> AppendQuarantineRecord(const std::filesystem::path& programFolder,
                                    const std::string& encodedRecord) {
    auto lines = readQuarantineIndex(programFolder);
    if (!lines) return lines.error();
    lines->push_back(encodedRecord);
    return writeQuarantineIndex(programFolder, *lines);
}

} // namespace veskar::scanner
