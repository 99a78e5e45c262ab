#include "scanner/QuarantineActions.h"

#include "common/TextFile.h"
#include "common/WindowsPath.h"
#include "scanner/QuarantineCodec.h"
#include "scanner/QuarantineStore.h"
#include "scanner/RemovalReport.h"

#include "platform/DriveFiles.h"
#include "platform/WindowsName.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace veskar::scanner {

namespace fs = std::filesystem;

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

// Records the complete copy, then removes the original through the driver. A file the
// driver leaves takes its copy and record back out, so the quarantine holds only files that
// were really removed.
RowOutcome recordAndRemove(ScannerWindowModel& model, const RemovalTarget& target,
                           const QuarantinedCopy& copy, const platform::FileStamp& stamp,
                           const std::string& date, RemovalReport& report) {
    const fs::path& folder = model.programFolder();
    std::string record = encodeQuarantineRecord(
        QuarantineRecord{target.path, date, target.caption, copy.path, copy.original});
    auto dropCopy = [&] { ::unlinkat(copy.folder.get(), copy.name.c_str(), 0); };
    if (auto r = AppendQuarantineRecord(folder, record); !r) {
        dropCopy();
        report.indexError = failureLine(std::string(QuarantineIndexName), r.error());
        return RowOutcome::Failed;
    }
    if (auto outcome = model.driver().removeFile(target.path, stamp);
        outcome != RemovalOutcome::Removed) {
        if (removeQuarantineRecord(folder, record)) dropCopy();
        report.notRemoved.push_back(removalFailureLine(target.path, outcome));
        return RowOutcome::Failed;
    }
    return RowOutcome::Removed;
}

} // namespace

void prepareQuarantineIndex(const fs::path& programFolder) {
    std::error_code ec;
    if (!fs::exists(programFolder / QuarantineIndexName, ec))
        (void)writeFileAtomic(programFolder / QuarantineIndexName, "");
}

RowOutcome quarantineAndRemoveFile(ScannerWindowModel& model, const RemovalTarget& target,
                                   const std::string& date, RemovalReport& report) {
    auto notQuarantined = [&](std::string line) {
        report.notQuarantined.push_back(std::move(line));
        return RowOutcome::Failed;
    };
    platform::PlaceFailure why;
    auto place = platform::DriveFiles(model.drives()).placeOf(target.path, &why);
    if (!place) return notQuarantined(platform::placeFailureText(why, target.path));
    // The original is read through this descriptor only: what is copied is what the scan
    // examined, or nothing.
    platform::UniqueFd original = platform::openRegularAt(place->folder.get(), place->name);
    if (!original.valid() && errno == ENOENT) return RowOutcome::Gone; // nothing is recorded
    auto stamp = original.valid() ? platform::stampOfOpenFile(original.get()) : std::nullopt;
    if (!original.valid() || !stamp || (target.stamp && *stamp != *target.stamp))
        return notQuarantined(removalFailureLine(target.path, RemovalOutcome::Changed));
    if (unsafeForQuarantineRecord(target.path))
        return notQuarantined(target.path + "（路径含有 \";\"，隔离后无法还原）");
    auto copy = quarantineCopy(model, target.path, original.get(), date);
    if (!copy) return notQuarantined(failureLine(target.path, copy.error()));
    return recordAndRemove(model, target, *copy, *stamp, date, report);
}

void quarantineAndRemoveTicked(ScannerWindowModel& model) {
    removeTickedNow(model, RemovalKind::QuarantineAndRemove);
}

} // namespace veskar::scanner
