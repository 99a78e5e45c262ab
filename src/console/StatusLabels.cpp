/*
 * Builds the version and scan labels from profile files. Version values come from the update-info
 * profile. The snapshot label falls back to whether the snapshot file exists. Scan date and mode
 * come from the scan record, which RecordScan writes.
 */
#include "console/StatusLabels.h"

#include "common/HandOffFiles.h"
#include "common/ProfileFile.h"
#include "platform/ProgramFolder.h"

namespace veskar::console {

std::string ReadVersionValue(const std::filesystem::path& programFolder, std::string_view key) {
    std::string value =
        readProfileString(programFolder / HandOff::UpdateInfo, UpIni::Section, key, NoUpdateRun);
    // A missing key yields NoUpdateRun, and a stored "0" becomes NotUpdated; any other text is
    // shown as stored.
    return value == "0" ? std::string(NotUpdated) : value;
}

VersionLabels RefreshVersionLabels(const std::filesystem::path& programFolder) {
    VersionLabels labels{ReadVersionValue(programFolder, UpIni::SignatureVersion),
                         ReadVersionValue(programFolder, UpIni::SignatureDate),
                         ReadVersionValue(programFolder, UpIni::SoftwareVersion),
                         ReadVersionValue(programFolder, UpIni::SoftwareDate),
                         ReadVersionValue(programFolder, "Snapshot")};
    // With no recorded snapshot date, the label says only whether the snapshot file exists.
    if (labels.snapshot == NoUpdateRun || labels.snapshot == NotUpdated) {
        std::error_code ec;
        bool made =
            std::filesystem::exists(platform::programFile(programFolder, "lib\\LibExt38.db"), ec);
        labels.snapshot = made ? "已经创建，时间未知" : "还未创建快照";
    }
    return labels;
}

ScanLabels RefreshScanLabels(const std::filesystem::path& programFolder) {
    auto file = programFolder / ScanRecordName;
    return ScanLabels{readProfileString(file, "Scan", "Date", NotScanned),
                      readProfileString(file, "Scan", "mode", NotScanned)};
}

Result<void> RecordScan(const std::filesystem::path& programFolder, const std::string& mode,
                        const std::string& date) {
    auto file = programFolder / ScanRecordName;
    // Date is written first; if it fails, mode is left unwritten. If mode then fails, the new date
    // stays beside the old mode.
    if (auto r = writeProfileString(file, "Scan", "Date", date); !r) return r;
    return writeProfileString(file, "Scan", "mode", mode);
}

} // namespace veskar::console
