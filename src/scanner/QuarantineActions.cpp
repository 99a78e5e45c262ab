#include "scanner/QuarantineActions.h"

#include "common/ShortDate.h"
#include "common/TextFile.h"
#include "common/WindowsPath.h"
#include "scanner/QuarantineCodec.h"
#include "scanner/QuarantineStore.h"
#include "scanner/ResultActions.h"
#include "scanner/ScanHistory.h"

#include <cerrno>

namespace veskar::scanner {

namespace fs = std::filesystem;
using platform::DialogIcon;

namespace {

bool regularFile(const std::optional<fs::path>& native) {
    std::error_code ec;
    return native && fs::is_regular_file(fs::symlink_status(*native, ec));
}

// Copies the file into the quarantine and checks the copy; the quarantine path, or nothing
// (and no copy left behind) when it could not be made.
std::optional<std::string> quarantineCopy(ScannerWindowModel& model, const std::string& path,
                                          const fs::path& native, const std::string& date) {
    const auto& drives = model.drives();
    if (!ensureQuarantineFolder(model.folders(), drives)) return std::nullopt;
    std::string target = MakeQuarantinePath(path, model.folders(), date, [&](const std::string& q) {
        return regularFile(drives.toNative(q));
    });
    auto nativeTarget = drives.toNative(target);
    if (!nativeTarget) return std::nullopt;
    if (!CompressFile(native, *nativeTarget) || !quarantineCopyMatches(native, *nativeTarget)) {
        std::error_code ec;
        fs::remove(*nativeTarget, ec);
        return std::nullopt;
    }
    return target;
}

} // namespace

void suiButton4Click(ScannerWindowModel& model) {
    const fs::path& folder = model.programFolder();
    auto& dialogs = model.services().dialogs;
    std::error_code ec;
    if (!fs::exists(folder / QuarantineIndexName, ec))
        (void)writeFileAtomic(folder / QuarantineIndexName, "");

    auto& rows = model.rows().detections();
    std::vector<bool> remove(rows.size(), false);
    std::vector<std::string> history;
    std::vector<std::string> notQuarantined;
    std::optional<std::string> indexError;
    for (std::size_t i = 0; i < rows.size() && !indexError; ++i) {
        DetectionRow& row = rows[i];
        if (!row.checked) continue;
        auto native = model.drives().toNative(row.path);
        if (!regularFile(native)) {
            remove[i] = true; // the file is gone: its row goes, nothing is recorded
            continue;
        }
        std::string date = formatShortDate(model.services().clock.today());
        auto copy = quarantineCopy(model, row.path, *native, date);
        if (!copy) {
            row.status = StatusRemovalFailed;
            notQuarantined.push_back(row.path);
            continue;
        }
        QuarantineRecord record{row.path, date, row.caption, *copy};
        if (auto r = AppendQuarantineRecord(folder, encodeQuarantineRecord(record)); !r) {
            if (auto q = model.drives().toNative(*copy)) fs::remove(*q, ec);
            row.status = StatusRemovalFailed;
            indexError = r.error().message;
            break;
        }
        if (model.driver().DriverRemoveFile(row.path)) {
            row.status = StatusRemovalFailed; // copied, but the file is still there
            continue;
        }
        row.status = StatusRemoved;
        history.push_back(
            historyLine(row.caption, row.path, formatShortDate(model.services().clock.today())));
        remove[i] = true;
    }
    if (indexError) {
        dialogs.showMessage("错误", *indexError, DialogIcon::Error);
    } else if (history.size() > 1) {
        dialogs.showMessage("信息", "清除木马病毒总数 : " + std::to_string(history.size()) + " 个",
                            DialogIcon::Information);
    }
    if (!notQuarantined.empty())
        dialogs.showMessage("错误",
                            messageWithPaths("以下文件无法隔离，没有清除：", notQuarantined),
                            DialogIcon::Warning);
    for (std::size_t i = rows.size(); i-- > 0;)
        if (remove[i]) model.rows().removeDetection(i);
    model.rows().touch();
    model.updateRowLabels();
    if (history.empty()) return;
    if (auto r = AppendHistory(folder, history); !r)
        dialogs.showMessage("错误", r.error().message, DialogIcon::Error);
}

} // namespace veskar::scanner
