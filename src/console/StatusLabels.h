#pragma once

#include "common/Result.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace veskar::console {

inline constexpr std::string_view ScanRecordName = "Scan.ini";
inline constexpr std::string_view NoUpdateRun = "No Update Run";
inline constexpr std::string_view NotUpdated = "未升级";
inline constexpr std::string_view NotScanned = "未扫描";

// A key of up.ini [Ver]: "No Update Run" when missing, "未升级" when stored as "0".
std::string ReadVersionValue(const std::filesystem::path& programFolder, std::string_view key);

// The version labels of tabs 0, 3 and 4.
struct VersionLabels {
    std::string signatures;     // up1
    std::string signaturesDate; // date1
    std::string software;       // up3
    std::string softwareDate;   // date3
    std::string snapshot;       // Snapshot, or what the snapshot file says
};
VersionLabels RefreshVersionLabels(const std::filesystem::path& programFolder);

// The last-scan labels of tab 0, from Scan.ini ("未扫描" when missing).
struct ScanLabels {
    std::string date;
    std::string mode;
};
ScanLabels RefreshScanLabels(const std::filesystem::path& programFolder);

// Writes Scan.ini [Scan] Date, then mode.
Result<void> RecordScan(const std::filesystem::path& programFolder, const std::string& mode,
                        const std::string& date);

} // namespace veskar::console
