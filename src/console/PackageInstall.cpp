/*
 * Installs an update package and names its failures. installPackage clears a staging folder and
 * fills it from the 7z archive. It rejects reserved or unplain names and names that clash with
 * folders of the target, and it test-loads the signature store with the staged files through
 * testLoadStore. Only then does it write the update journal and apply it. testLoadStore builds a
 * temporary view of the store in a sibling folder, linking or copying each file, and compares the
 * view's load problems with those of the current program folder. reasonCode and reasonText map
 * each FailureReason to its code and to its user-facing text.
 */
#include "console/PackageInstall.h"

#include "common/ProductSettings.h"
#include "common/StoreLayout.h"
#include "common/UpdateJournal.h"
#include "platform/ProgramFolder.h"
#include "scanner/SignatureStore.h"

namespace veskar::console {

namespace fs = std::filesystem;

namespace {

// installPackage refuses any staged file whose name starts with this prefix.
constexpr std::string_view ReservedPrefix = ".veskar-";

// The regular files the extraction left in the staging folder.
std::vector<std::string> stagedFiles(const fs::path& stage) {
    std::vector<std::string> names;
    std::error_code ec;
    // An error ends the listing, and the names found so far are returned, so a stage that can't be
    // listed gives an empty list.
    for (fs::directory_iterator it(stage, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec)) names.push_back(it->path().filename().string());
    return names;
}

// The folder part and the file part of a store file's name ("data\lib71.dat").
std::pair<std::string, std::string> splitStoreName(const std::string& name) {
    // "data\lib71.dat" gives {"data", "lib71.dat"}. A name without a backslash gives an empty
    // folder part, which matches the empty target of the program folder itself.
    std::size_t cut = name.rfind('\\');
    if (cut == std::string::npos) return {"", name};
    return {name.substr(0, cut), name.substr(cut + 1)};
}

struct LoadProblems {
    bool error = false;
    std::size_t warnings = 0;
    std::string first;
};

LoadProblems loadProblems(const fs::path& folder, const ProductSettings& product) {
    auto load = scanner::LoadSignatureStore(
        folder,
        scanner::StoreOptions{product.value(ProductKeys::ZipPassword), product.maxListBytes()},
        product.specialFolders());
    // Only the count of warnings is kept. first is the error when there is one, otherwise the
    // first warning.
    LoadProblems problems{load.error.has_value(), load.warnings.size(), {}};
    if (load.error)
        problems.first = *load.error;
    else if (!load.warnings.empty())
        problems.first = load.warnings.front();
    return problems;
}

FailureReason extractionReason(const sevenzip::ExtractReport& report) {
    // The order matters: a file over a limit wins over a full disk, and anything else counts as an
    // unpacking failure.
    if (!report.overLimit.empty()) return FailureReason::TooLarge;
    if (report.diskFull) return FailureReason::DiskFull;
    return FailureReason::Unpacking;
}

} // namespace

const char* reasonCode(FailureReason reason) {
    switch (reason) {
    case FailureReason::None:
        return "none";
    case FailureReason::Unreachable:
        return "unreachable";
    case FailureReason::HttpStatus:
        return "http-status";
    case FailureReason::SizeMismatch:
        return "size-mismatch";
    case FailureReason::TooLarge:
        return "too-large";
    case FailureReason::Signature:
        return "signature";
    case FailureReason::StatementMismatch:
        return "statement-mismatch";
    case FailureReason::Unpacking:
        return "unpacking";
    case FailureReason::DiskFull:
        return "disk-full";
    case FailureReason::TestLoad:
        return "test-load";
    case FailureReason::Switch:
        return "switch";
    case FailureReason::Cancelled:
        return "cancelled";
    }
    // Reached only for a value outside the enumerators, such as one cast from an integer.
    return "unknown";
}

std::string reasonText(FailureReason reason) {
    switch (reason) {
    case FailureReason::None:
        return "";
    case FailureReason::Unreachable:
        return "无法连接到服务器";
    case FailureReason::HttpStatus:
        return "服务器拒绝了请求";
    case FailureReason::SizeMismatch:
        return "下载不完整";
    case FailureReason::TooLarge:
        return "超过大小上限";
    case FailureReason::Signature:
        return "签名无效";
    case FailureReason::StatementMismatch:
        return "签名不属于这个升级包或版本";
    case FailureReason::Unpacking:
        return "解压失败";
    case FailureReason::DiskFull:
        return "磁盘空间不足";
    case FailureReason::TestLoad:
        return "新的木马库无法载入";
    case FailureReason::Switch:
        return "无法替换旧文件";
    case FailureReason::Cancelled:
        return "已取消";
    }
    return "";
}

std::optional<std::string> testLoadStore(const fs::path& programFolder, const fs::path& stage,
                                         const std::string& target) {
    fs::path view = stage;
    // The view sits beside the stage under the stage's name with "-view" appended, and any
    // leftover view is removed first.
    view += "-view";
    std::error_code ec;
    fs::remove_all(view, ec);
    bool touched = false;
    for (const auto& file : signatureStoreFiles()) {
        auto [folder, base] = splitStoreName(file.name);
        fs::path staged = stage / base;
        // A store file comes from the stage only when it belongs to the target folder and the
        // stage holds it. Every other file is the installed one.
        fs::path source = folder == target && fs::is_regular_file(staged, ec)
                              ? staged
                              : platform::programFile(programFolder, file.name);
        // touched records whether any staged file is used. If none is, the package brings no lists
        // and no load is tried.
        touched = touched || source == staged;
        // A store file present in neither place is left out of the view.
        if (!fs::is_regular_file(source, ec)) continue;
        fs::path linked = platform::programFile(view, file.name);
        fs::create_directories(linked.parent_path(), ec);
        // A hard link avoids a copy. When linking fails the file is copied instead, and a failed
        // copy removes the view and ends the test with the reason.
        fs::create_hard_link(source, linked, ec);
        if (ec) fs::copy_file(source, linked, ec);
        if (ec) {
            fs::remove_all(view, ec);
            return "cannot lay out " + linked.string() + ": " + ec.message();
        }
    }
    std::optional<std::string> problem;
    if (touched) {
        ProductSettings product = ProductSettings::load(programFolder);
        LoadProblems after = loadProblems(view, product);
        // The current folder is loaded only when the view has a problem. The problem counts only
        // when the error is new or the warnings grew: 2 warnings before and 2 after gives nothing,
        // while 2 before and 3 after reports the view's first problem.
        if (after.error || after.warnings > 0) {
            LoadProblems before = loadProblems(programFolder, product);
            if ((after.error && !before.error) || after.warnings > before.warnings)
                problem = after.first;
        }
    }
    // The view is removed whatever the outcome of the load.
    fs::remove_all(view, ec);
    return problem;
}

InstallResult installPackage(const sevenzip::Library& library, const PackageJob& job) {
    // An empty target stages under StagePrefix followed by "program" and installs into the program
    // folder itself.
    std::string stageName =
        std::string(StagePrefix) + (job.target.empty() ? "program" : job.target);
    fs::path stage = job.programFolder / stageName;
    fs::path target = job.target.empty() ? job.programFolder : job.programFolder / job.target;
    std::error_code ec;
    // Any stage left from an earlier attempt is cleared before extraction.
    fs::remove_all(stage, ec);
    // Every failure before the journal is written removes the stage, so the target's files stay as
    // they were.
    auto fail = [&](FailureReason reason, std::string detail) {
        std::error_code ignored;
        fs::remove_all(stage, ignored);
        return InstallResult{reason, std::move(detail)};
    };
    auto report = sevenzip::extractArchive(library, job.archive, stage, job.limits);
    if (!report.ok()) {
        // The detail names the file over a limit, else the first file that failed, else says the
        // archive is not 7z when no file was reached.
        std::string detail = !report.overLimit.empty() ? report.overLimit
                             : report.failed.empty()   ? std::string("not a 7z archive")
                                                       : report.failed.front();
        return fail(extractionReason(report), detail);
    }
    std::vector<std::string> files = stagedFiles(stage);
    for (const auto& name : files) {
        // Every name is checked before anything moves, so one bad name fails the whole package.
        if (name.starts_with(ReservedPrefix) || !isPlainName(name))
            return fail(FailureReason::Unpacking, "a reserved file name: " + name);
        if (fs::is_directory(target / name, ec))
            return fail(FailureReason::Switch, "a folder has the name of " + name);
    }
    // The store test runs on the stage before the target folder is even created.
    if (auto problem = testLoadStore(job.programFolder, stage, job.target))
        return fail(FailureReason::TestLoad, *problem);
    fs::create_directories(target, ec);
    UpdateJournal journal{stageName, job.target, files, job.record};
    // A journal that can't be written fails the install, and ENOSPC is reported as a full disk.
    if (auto r = writeJournal(job.programFolder, journal); !r) {
        return fail(r.error().code == ENOSPC ? FailureReason::DiskFull : FailureReason::Switch,
                    r.error().message);
    }
    // Unlike the earlier failures, this one keeps the stage, because the written journal refers to
    // it.
    if (auto r = applyJournal(job.programFolder, journal); !r)
        return InstallResult{FailureReason::Switch, r.error().message}; // the next start finishes
    return {};
}

} // namespace veskar::console
