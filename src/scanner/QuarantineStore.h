#pragma once

#include "common/Result.h"
#include "common/SpecialFolders.h"
#include "platform/DriveMap.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace veskar::scanner {

inline constexpr std::string_view QuarantineIndexName = "Quarantine.dat";

// The quarantine folder in Windows form: the shared application data folder (code "UA") and
// "\Veskar ZazeDaduroz\Quarantine".
std::string quarantineFolder(const SpecialFolderList& folders);

// The native quarantine folder, created when missing; nothing when it is on no drive or can't
// be made.
std::optional<std::filesystem::path> ensureQuarantineFolder(const SpecialFolderList& folders,
                                                            const platform::DriveMap& drives);

// The name of a new quarantine file for `path`, in Windows form: N.Veskar, else N + date + R +
// ".bak", else N + date + date + R1 + R2 + ".bak" (R, R1, R2 random from 0 to 99, the
// generator seeded from the clock before each of the last two tries).
std::string MakeQuarantinePath(const std::string& path, const SpecialFolderList& folders,
                               const std::string& date,
                               const std::function<bool(const std::string&)>& fileExists);

// A record of the index: original path; date; threat caption; quarantine path.
struct QuarantineRecord {
    std::string originalPath;
    std::string date;
    std::string threatName;
    std::string quarantinePath;
};

std::string encodeQuarantineRecord(const QuarantineRecord& record);

// Quarantine.dat of the program folder as its stored (encoded) lines.
Result<std::vector<std::string>> readQuarantineIndex(const std::filesystem::path& programFolder);
Result<void> writeQuarantineIndex(const std::filesystem::path& programFolder,
                                  const std::vector<std::string>& lines);
// Appends one encoded record as the new last line; the file is rewritten whole, atomically.
Result<void> AppendQuarantineRecord(const std::filesystem::path& programFolder,
                                    const std::string& encodedRecord);

} // namespace veskar::scanner
