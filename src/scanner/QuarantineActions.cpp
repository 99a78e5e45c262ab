#include "scanner/QuarantineActions.h"

#include "common/ShortDate.h"
#include "common/TextFile.h"
#include "common/WindowsPath.h"
#include "scanner/QuarantineCodec.h"
#include "scanner/QuarantineStore.h"
#include "scanner/RemovalReport.h"
#include "scanner/ResultActions.h"
#include "scanner/ScanHistory.h"

#include "platform/DriveFiles.h"
#include "platform/WindowsName.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace veskar::scanner {

namespace fs = std::filesystem;
using platform::DialogIcon;

namespace {

struct QuarantinedCopy {
    std::string path; // Windows form
    platform::UniqueFd folder;
    std::string name; // in the quarantine folder
    OriginalIdentity original;
};

// Copies the open original into the quarantine under a freshly claimed name and checks that
// the copy expands to the original's bytes; nothing is left behind when that fails.
Result<QuarantinedCopy> quarantineCopy(ScannerWindowModel& model, const std::string& path,
                                       int originalFd, const std::string& date) {
    platform::PlaceFailure why;
    platform::UniqueFd folder = openQuarantineFolder(model.folders(), model.drives(), true, &why);
    if (!folder.valid())
        return Error{why.code ? why.code : ENOENT,
                     platform::placeFailureText(why, quarantineFolder(model.folders()))};
    auto original = identityOfOpenFile(originalFd);
    if (!original) return errorFromErrno(errno ? errno : EIO, path);
    auto target = claimQuarantinePath(path, model.folders(), date, folder.get());
    if (!target) return target.error();
    std::string name = platform::nativeNameOf(fileNamePart(*target));
    auto copied = compressInto(originalFd, folder.get(), name);
    platform::UniqueFd copy = platform::openRegularAt(folder.get(), name);
    if (!copied || !copy.valid() || !quarantineCopyMatches(*original, copy.get())) {
        ::unlinkat(folder.get(), name.c_str(), 0);
        return copied ? Error{EIO, "the copy differs from " + path} : copied.error();
    }
    return QuarantinedCopy{*target, std::move(folder), std::move(name), *original};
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
    platform::DriveFiles files(model.drives());
    for (std::size_t i = 0; i < rows.size() && !left.indexError; ++i) {
        DetectionRow& row = rows[i];
        if (!row.checked) continue;
        auto fail = [&](std::vector<std::string>& list, std::string line) {
            row.status = RowStatus::RemovalFailed;
            list.push_back(std::move(line));
        };
        platform::PlaceFailure why;
        auto place = files.placeOf(row.path, &why);
        if (!place) {
            fail(left.notQuarantined, platform::placeFailureText(why, row.path));
            continue;
        }
        // The original is read through this descriptor only: what is copied is what the
        // scan examined, or nothing.
        platform::UniqueFd original = platform::openRegularAt(place->folder.get(), place->name);
        if (!original.valid() && errno == ENOENT) {
            remove[i] = true; // the file is gone: its row goes, nothing is recorded
            continue;
        }
        auto stamp = original.valid() ? platform::stampOfOpenFile(original.get()) : std::nullopt;
        if (!original.valid() || !stamp || (row.stamp && *stamp != *row.stamp)) {
            fail(left.notQuarantined, removalFailureLine(row.path, RemovalOutcome::Changed));
            continue;
        }
        if (unsafeForQuarantineRecord(row.path)) {
            fail(left.notQuarantined, row.path + "（路径含有 \";\"，隔离后无法还原）");
            continue;
        }
        std::string date = formatShortDate(model.services().clock.today());
        auto copy = quarantineCopy(model, row.path, original.get(), date);
        if (!copy) {
            fail(left.notQuarantined, failureLine(row.path, copy.error()));
            continue;
        }
        std::string record = encodeQuarantineRecord(
            QuarantineRecord{row.path, date, row.caption, copy->path, copy->original});
        auto dropCopy = [&] { ::unlinkat(copy->folder.get(), copy->name.c_str(), 0); };
        if (auto r = AppendQuarantineRecord(folder, record); !r) {
            dropCopy();
            row.status = RowStatus::RemovalFailed;
            left.indexError = failureLine(std::string(QuarantineIndexName), r.error());
            break;
        }
        if (auto outcome = model.driver().DriverRemoveFile(row.path, stamp);
            outcome != RemovalOutcome::Removed) {
            // Still there: take the copy and its record back, so the quarantine holds only
            // files that were really removed.
            if (removeQuarantineRecord(folder, record)) dropCopy();
            fail(left.notRemoved, removalFailureLine(row.path, outcome));
            continue;
        }
        row.status = RowStatus::Removed;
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
