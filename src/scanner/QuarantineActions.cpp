#include "scanner/QuarantineActions.h"

#include "common/ShortDate.h"
#include "common/TextFile.h"
#include "common/WindowsPath.h"
#include "scanner/QuarantineCodec.h"
#include "scanner/QuarantineStore.h"
#include "scanner/RemovalReport.h"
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

struct QuarantinedCopy {
    std::string path; // Windows form
    fs::path native;
    OriginalIdentity original;
};

// Copies the file into the quarantine under a freshly claimed name and checks that the copy
// expands to the original's bytes; nothing is left behind when that fails.
Result<QuarantinedCopy> quarantineCopy(ScannerWindowModel& model, const std::string& path,
                                       const fs::path& native, const std::string& date) {
    const auto& drives = model.drives();
    if (!ensureQuarantineFolder(model.folders(), drives))
        return Error{ENOENT, "cannot create " + quarantineFolder(model.folders())};
    auto original = identityOf(native);
    if (!original) return errorFromErrno(errno ? errno : EACCES, native);
    auto target = claimQuarantinePath(path, model.folders(), date, drives);
    if (!target) return target.error();
    auto nativeTarget = drives.toNative(*target);
    std::error_code ec;
    auto copied = CompressFile(native, *nativeTarget);
    if (!copied || !quarantineCopyMatches(*original, *nativeTarget)) {
        fs::remove(*nativeTarget, ec);
        return copied ? Error{EIO, "the copy differs from " + native.string()} : copied.error();
    }
    return QuarantinedCopy{*target, *nativeTarget, *original};
}

} // namespace

void quarantineAndRemoveTicked(ScannerWindowModel& model) {
    const fs::path& folder = model.programFolder();
    std::error_code ec;
    if (!fs::exists(folder / QuarantineIndexName, ec))
        (void)writeFileAtomic(folder / QuarantineIndexName, "");

    auto& rows = model.rows().detections();
    std::vector<bool> remove(rows.size(), false);
    std::size_t removed = 0;
    RemovalReport left;
    for (std::size_t i = 0; i < rows.size() && !left.indexError; ++i) {
        DetectionRow& row = rows[i];
        if (!row.checked) continue;
        auto native = model.drives().toNative(row.path);
        if (native && !regularFile(native)) {
            remove[i] = true; // the file is gone: its row goes, nothing is recorded
            continue;
        }
        auto fail = [&](std::vector<std::string>& list, std::string line) {
            row.status = StatusRemovalFailed;
            list.push_back(std::move(line));
        };
        if (!native) {
            fail(left.notQuarantined, row.path + "（路径不在任何驱动器之内）");
            continue;
        }
        if (unsafeForQuarantineRecord(row.path)) {
            fail(left.notQuarantined, row.path + "（路径含有 \";\"，隔离后无法还原）");
            continue;
        }
        std::string date = formatShortDate(model.services().clock.today());
        auto copy = quarantineCopy(model, row.path, *native, date);
        if (!copy) {
            fail(left.notQuarantined, failureLine(row.path, copy.error()));
            continue;
        }
        std::string record = encodeQuarantineRecord(
            QuarantineRecord{row.path, date, row.caption, copy->path, copy->original});
        if (auto r = AppendQuarantineRecord(folder, record); !r) {
            fs::remove(copy->native, ec);
            row.status = StatusRemovalFailed;
            left.indexError = failureLine(std::string(QuarantineIndexName), r.error());
            break;
        }
        if (model.driver().DriverRemoveFile(row.path)) {
            // Still there: take the copy and its record back, so the quarantine holds only
            // files that were really removed.
            if (removeQuarantineRecord(folder, record)) fs::remove(copy->native, ec);
            fail(left.notRemoved, row.path);
            continue;
        }
        row.status = StatusRemoved;
        remove[i] = true;
        ++removed;
        // Logged as it happens, so a crash never loses the record of a file that is gone.
        if (auto r = AppendHistory(folder, {historyLine(row.caption, row.path, date)}); !r)
            left.notLogged.push_back(failureLine(row.path, r.error()));
    }
    if (!left.indexError && removed > 1)
        model.services().dialogs.showMessage(
            "信息", "清除木马病毒总数 : " + std::to_string(removed) + " 个",
            DialogIcon::Information);
    left.tell(model.services().dialogs);
    for (std::size_t i = rows.size(); i-- > 0;)
        if (remove[i]) model.rows().removeDetection(i);
    model.rows().touch();
    model.updateRowLabels();
}

} // namespace veskar::scanner
