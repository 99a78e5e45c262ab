#include "scanner/cli/ScanCommand.h"

#include "common/ProductSettings.h"
#include "common/SettingFile.h"
#include "common/WindowsPath.h"
#include "scanner/PublishPendingRows.h"
#include "scanner/ScanEngine.h"
#include "scanner/ScanRoots.h"
#include "scanner/cli/ScanReport.h"

#include <chrono>
#include <ostream>

namespace veskar::scanner::cli {

namespace fs = std::filesystem;

namespace {

bool isWindowsPath(const std::string& path) {
    return path.size() >= 2 && path[1] == ':' &&
           ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

struct Targets {
    std::vector<std::string> roots;
    std::vector<std::string> files;
};

// Sorts the PATH operands into folders to walk and single files, all in Windows form.
std::optional<Targets> resolveTargets(const std::vector<std::string>& paths,
                                      const platform::DriveMap& drives, std::ostream& err) {
    Targets targets;
    for (const auto& given : paths) {
        std::optional<std::string> windows;
        std::optional<fs::path> native;
        if (isWindowsPath(given)) {
            windows = given;
            native = drives.toNative(given);
        } else {
            native = fs::absolute(given).lexically_normal();
            windows = drives.toWindows(*native);
        }
        if (!windows || !native) {
            err << "veskarscan: " << given << ": not on a mapped drive\n";
            return std::nullopt;
        }
        std::error_code ec;
        auto status = fs::status(*native, ec);
        if (!fs::exists(status)) {
            err << "veskarscan: " << given << ": no such file or folder\n";
            return std::nullopt;
        }
        (fs::is_directory(status) ? targets.roots : targets.files)
            .push_back(withoutTrailingBackslash(*windows));
    }
    return targets;
}

} // namespace

int runScan(const ScanOptions& options, const fs::path& defaultProgramFolder, ScanStreams& io) {
    fs::path folder = options.programFolder.value_or(defaultProgramFolder);
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        io.err << "veskarscan: " << folder.string() << ": not a program folder\n";
        return ExitError;
    }
    ProductSettings settings = ProductSettings::load(folder);
    platform::DriveMap drives = settings.drives();
    SpecialFolderList folders = BuildSpecialFolderList(settings.folderOverrides());
    StoreLoad load = LoadSignatureStore(folder, settings.value(ProductKeys::ZipPassword), folders);
    if (load.error) {
        io.err << "veskarscan: " << *load.error << "\n";
        return ExitError;
    }

    SessionRequest request;
    if (options.quick) {
        request.roots = quickScanRoots(folders);
    } else if (options.full) {
        request.roots = fullScanRoots(drives);
    } else {
        auto targets = resolveTargets(options.paths, drives, io.err);
        if (!targets) return ExitError;
        request.roots = std::move(targets->roots);
        request.rightClickFiles = std::move(targets->files);
    }
    if (!request.rightClickFiles) request.rightClickFiles.emplace(); // never veskar.tmp
    request.heuristic = options.heuristic && ReadSettingBool(folder, "Value6");
    request.endDelay = std::chrono::milliseconds(0);

    ScanEngine engine(folder, drives, folders, load.store);
    engine.RightClickFileCount = static_cast<std::int32_t>(request.rightClickFiles->size());
    ListedPaths& listed = engine.listedPaths();
    ResultRows rows(listed);
    ScanReport report(io.out, options.json);
    auto started = std::chrono::steady_clock::now();
    engine.StartScanSession(std::move(request));

    auto publish = [&] {
        std::size_t d = rows.detections().size(), s = rows.suspicious().size();
        PublishPendingRows(engine, rows);
        for (; d < rows.detections().size(); ++d)
            report.detection(rows.detections()[d]);
        for (; s < rows.suspicious().size(); ++s)
            report.suspicious(rows.suspicious()[s].path);
    };
    while (!engine.waitForSessionEnd(std::chrono::milliseconds(100))) {
        publish();
        if (io.progress) drawProgress(io.err, engine.progress());
    }
    while (engine.IsWorkerRunning(Worker::Counting))
        engine.waitForSessionEnd(std::chrono::milliseconds(10)); // final count for the summary
    publish();
    if (io.progress) clearProgress(io.err);

    ScanProgress p = engine.progress();
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    report.summary(p.totalFileCount, p.examinedFileCount, rows.detections().size(),
                   rows.suspicious().size(), seconds);
    return rows.detections().empty() && rows.suspicious().empty() ? ExitClean : ExitFound;
}

} // namespace veskar::scanner::cli
