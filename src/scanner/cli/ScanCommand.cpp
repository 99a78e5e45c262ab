/*
 * Runs one command-line scan. It checks the program folder, optionally tees standard output into
 * an appended log file, finishes an interrupted update, loads settings and the signature store,
 * and builds a session request from the quick, full or PATH options. runSession polls the engine
 * inside its own scope and feeds new rows into a UniqueReport, which drops excluded and repeated
 * paths before ScanReport prints them. After the engine ends and the store is freed, the summary
 * is printed and the chosen action runs on the reported detections; an action failure replaces the
 * exit status.
 */
#include "scanner/cli/ScanCommand.h"

#include "common/ProductSettings.h"
#include "common/SettingFile.h"
#include "common/UpdateJournal.h"
#include "common/WindowsPath.h"
#include "platform/DriveFiles.h"
#include "scanner/PublishPendingRows.h"
#include "scanner/ScanEngine.h"
#include "scanner/ScanRoots.h"
#include "scanner/cli/ExcludePattern.h"
#include "scanner/cli/ScanReport.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <streambuf>
#include <thread>
#include <unordered_set>

namespace veskar::scanner::cli {

namespace fs = std::filesystem;

namespace {

// Only checks for a drive letter and colon, so "c:x" and "C:\x" both count.
bool isWindowsPath(const std::string& path) {
    return path.size() >= 2 && path[1] == ':' &&
           ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

struct Targets {
    std::vector<std::string> roots;
    std::vector<std::string> files;
};

// Sorts the PATH operands into folders to walk and single files, all in the one Windows
// spelling that the lists and the location phase compare ("c:/windows/." is "C:\windows").
std::optional<Targets> resolveTargets(const std::vector<std::string>& paths,
                                      const platform::DriveMap& drives, std::ostream& err) {
    Targets targets;
    for (const auto& given : paths) {
        // A single refused operand stops the whole command; no partial target list is returned.
        if (given.empty()) {
            err << "veskarscan: an empty path names no file or folder\n";
            return std::nullopt;
        }
        // Links are resolved here, once: the scan then lists real paths, which the actions
        // on its findings reach without following a link.
        std::optional<std::string> windows;
        std::error_code ec;
        if (isWindowsPath(given)) {
            // A drive-letter path that normalWindowsPath rejects leaves windows empty and is
            // reported below as not on a mapped drive.
            if (drives.normalWindowsPath(given)) windows = platform::realWindowsPath(drives, given);
        } else if (fs::path absolute = fs::absolute(given, ec); !ec) {
            windows = platform::realWindowsPathOfNative(drives, absolute);
        }
        std::optional<fs::path> native;
        if (windows) native = drives.toNative(*windows);
        if (!windows || !native) {
            err << "veskarscan: " << given << ": not on a mapped drive, or outside its drive\n";
            return std::nullopt;
        }
        auto status = fs::status(*native, ec);
        if (!fs::exists(status)) {
            err << "veskarscan: " << given << ": no such file or folder\n";
            return std::nullopt;
        }
        // An unreadable target is still scanned; it only gets a warning.
        if (::access(native->c_str(), R_OK) != 0)
            err << "veskarscan: warning: " << given << ": cannot be read\n";
        (fs::is_directory(status) ? targets.roots : targets.files)
            .push_back(withoutTrailingBackslash(*windows));
    }
    return targets;
}

// Every root of a quick or full scan must be a folder on a mapped drive.
bool checkRoots(const std::vector<std::string>& roots, const platform::DriveMap& drives,
                std::ostream& err) {
    // For example, a full scan with no drives mapped.
    if (roots.empty()) {
        err << "veskarscan: no drive to scan: map one in product.ini [drives]\n";
        return false;
    }
    // Checks every root instead of stopping at the first bad one, so all bad roots are reported
    // together.
    bool ok = true;
    for (const auto& root : roots) {
        auto native = drives.toNative(root);
        std::error_code ec;
        if (!native || !fs::is_directory(*native, ec)) {
            err << "veskarscan: " << root << ": no such folder on a mapped drive\n";
            ok = false;
        } else if (!platform::realWindowsPath(drives, root)) {
            err << "veskarscan: " << root << ": a link leads it out of its drive\n";
            ok = false;
        }
    }
    return ok;
}

// Writes everything to two streams: the report to standard output and to the --log file.
class TeeBuffer : public std::streambuf {
public:
    TeeBuffer(std::streambuf* a, std::streambuf* b) : m_a(a), m_b(b) {}

protected:
    int overflow(int c) override {
        // Called with eof means there is no character to write; not_eof reports success.
        if (c == traits_type::eof()) return traits_type::not_eof(c);
        bool ok = m_a->sputc(static_cast<char>(c)) != traits_type::eof();
        // Both streams get the character even when the first fails, and the result is eof if
        // either failed.
        ok = m_b->sputc(static_cast<char>(c)) != traits_type::eof() && ok;
        return ok ? c : traits_type::eof();
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        // The smaller count is returned, so a short write on either stream shows as a short write.
        std::streamsize a = m_a->sputn(s, n), b = m_b->sputn(s, n);
        return std::min(a, b);
    }
    int sync() override {
        // Both buffers are synced before the results are combined; either failure gives -1.
        int a = m_a->pubsync(), b = m_b->pubsync();
        return a == 0 && b == 0 ? 0 : -1;
    }

private:
    std::streambuf* m_a;
    std::streambuf* m_b;
};

// Prints each path once: detections as they arrive, suspicious files at the end, unless
// the same path was reported as a detection meanwhile. Excluded paths are left out, and
// so are never acted on.
class UniqueReport {
public:
    UniqueReport(ScanReport& report, const std::vector<std::string>& excludes)
        : m_report(report), m_excludes(excludes) {}
    void detection(const DetectionRow& row) {
        if (excluded(row.path)) return;
        // insert().second is true only the first time a path appears, so repeated detections of
        // one file print once.
        if (m_detected.insert(row.path).second) {
            ++m_detections;
            m_rows.push_back(row);
            m_report.detection(row);
        }
    }
    void suspicious(const std::string& path) {
        if (excluded(path)) return;
        // Suspicious paths wait until finish so that a later detection of the same path can
        // suppress them.
        if (m_suspiciousSeen.insert(path).second) m_suspicious.push_back(path);
    }
    const std::vector<DetectionRow>& detectionRows() const { return m_rows; }
    void finish() {
        // Printed in first-seen order, skipping any path that was also detected.
        for (const auto& path : m_suspicious)
            if (!m_detected.contains(path)) {
                ++m_suspiciousCount;
                m_report.suspicious(path);
            }
    }
    std::size_t detections() const { return m_detections; }
    std::size_t suspiciousCount() const { return m_suspiciousCount; }

private:
    bool excluded(const std::string& path) const {
        // With no patterns given, excludedPath is never called.
        return !m_excludes.empty() && excludedPath(path, m_excludes);
    }
    ScanReport& m_report;
    const std::vector<std::string>& m_excludes;
    std::vector<DetectionRow> m_rows;
    std::unordered_set<std::string> m_detected;
    std::unordered_set<std::string> m_suspiciousSeen;
    std::vector<std::string> m_suspicious;
    std::size_t m_detections = 0;
    std::size_t m_suspiciousCount = 0;
};

// What the options ask to scan; nothing (after saying why) when a root or path is refused.
std::optional<SessionRequest> requestOf(const ScanOptions& options, const fs::path& folder,
                                        const platform::DriveMap& drives,
                                        const SpecialFolderList& folders, std::ostream& err) {
    SessionRequest request;
    if (options.quick || options.full) {
        // If both quick and full are set, quick wins.
        request.roots = options.quick ? quickScanRoots(folders) : fullScanRoots(drives);
        if (!checkRoots(request.roots, drives, err)) return std::nullopt;
    } else {
        auto targets = resolveTargets(options.paths, drives, err);
        if (!targets) return std::nullopt;
        request.roots = std::move(targets->roots);
        request.rightClickFiles = std::move(targets->files);
    }
    if (!request.rightClickFiles) request.rightClickFiles.emplace(); // never veskar.tmp
    // Heuristics need both the option and the stored setting.
    request.heuristic = options.heuristic && ReadSettingBool(folder, HeuristicSettingKey);
    request.endDelay = std::chrono::milliseconds(0);
    // A jobs value of 0 means use the hardware concurrency. Since that can itself report 0, at
    // least one job is used.
    request.jobs = options.jobs ? options.jobs : std::max(1u, std::thread::hardware_concurrency());
    request.countWhileExamining = true;
    return request;
}

// Runs the session to its end, reporting each finding as it is published, and draws the
// progress line when asked.
void runSession(ScanEngine& engine, SessionRequest request, UniqueReport& report, ScanStreams& io) {
    ResultRows rows(engine.listedPaths());
    engine.startSession(std::move(request));
    auto publish = [&] {
        // Sizes are taken before publishing so that only new rows are reported. For example, 3
        // detections before and 5 after reports indices 3 and 4.
        std::size_t d = rows.detections().size(), s = rows.suspicious().size();
        PublishPendingRows(engine, rows);
        for (; d < rows.detections().size(); ++d)
            report.detection(rows.detections()[d]);
        for (; s < rows.suspicious().size(); ++s)
            report.suspicious(rows.suspicious()[s].path);
    };
    // Polls every 100 ms, publishing rows and redrawing progress until the session ends.
    while (!engine.waitForSessionEnd(std::chrono::milliseconds(100))) {
        publish();
        if (io.progress) drawProgress(io.err, engine.progress());
    }
    while (engine.workerRunning(Worker::Counting))
        engine.waitForSessionEnd(std::chrono::milliseconds(10)); // final count for the summary
    // One last publish picks up rows that arrived after the final poll.
    publish();
    if (io.progress) clearProgress(io.err);
    // Called after the last publish so every detection is known before suspicious paths are
    // filtered.
    report.finish();
}

} // namespace

int runScan(const ScanOptions& options, const fs::path& defaultProgramFolder, ScanStreams& io) {
    fs::path folder = options.programFolder.value_or(defaultProgramFolder);
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        io.err << "veskarscan: " << folder.string() << ": not a program folder\n";
        return ExitError;
    }
    std::ofstream logFile;
    std::unique_ptr<TeeBuffer> tee;
    // out starts on io.out's buffer and is switched to the tee when a log file is given. logFile
    // and tee outlive every write through out.
    std::ostream out(io.out.rdbuf());
    if (options.logFile) {
        // Opened for appending, so each run adds to the log instead of replacing it.
        logFile.open(*options.logFile, std::ios::app | std::ios::binary);
        if (!logFile) {
            io.err << "veskarscan: " << options.logFile->string() << ": cannot be opened\n";
            return ExitError;
        }
        tee = std::make_unique<TeeBuffer>(io.out.rdbuf(), logFile.rdbuf());
        out.rdbuf(tee.get());
    }
    finishInterruptedUpdate(folder); // before the store is loaded
    ProductSettings settings = ProductSettings::load(folder);
    platform::DriveMap drives = settings.drives();
    SpecialFolderList folders = settings.specialFolders();
    for (const auto& warning : settings.driveWarnings())
        io.err << "veskarscan: warning: " << warning << "\n";
    StoreLoad load = LoadSignatureStore(
        folder, StoreOptions{settings.value(ProductKeys::ZipPassword), settings.maxListBytes()},
        folders);
    // A store load error ends the run before any scan request is built.
    if (load.error) {
        io.err << "veskarscan: " << *load.error << "\n";
        return ExitError;
    }
    for (const auto& warning : load.warnings)
        io.err << "veskarscan: warning: signature list left empty: " << warning << "\n";
    // Refused roots or paths have already been explained on err by requestOf.
    std::optional<SessionRequest> request = requestOf(options, folder, drives, folders, io.err);
    if (!request) return ExitError;

    ScanReport printer(out, options.json);
    UniqueReport report(printer, options.excludes);
    auto started = std::chrono::steady_clock::now();
    ScanProgress p;
    {
        ScanEngine engine(folder, drives, folders, load.store);
        // requestOf always sets rightClickFiles, so the count here is the number of single-file
        // operands, or 0 for quick, full or folder-only scans.
        engine.rightClickFileCount = static_cast<std::int32_t>(request->rightClickFiles->size());
        runSession(engine, std::move(*request), report, io);
        p = engine.progress();
    } // the actions load the store again, as the scanner window does: this one goes first
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // infectedOnly suppresses only the summary; per-file lines are still printed.
    if (!options.infectedOnly)
        printer.summary(p.totalFileCount, p.examinedFileCount, report.detections(),
                        report.suspiciousCount(), seconds);
    // The status reflects findings after exclusion; a failed action below overrides it with
    // ExitActionFailed.
    int status = report.detections() == 0 && report.suspiciousCount() == 0 ? ExitClean : ExitFound;
    // Freed before the actions, which load their own store.
    FreeSignatureStore(load.store);
    // Only the detections that were reported, so excluded paths are never removed or quarantined.
    if (!actOnDetections(folder, options.action, report.detectionRows(), out, io.err, options.json))
        status = ExitActionFailed;
    out.flush();
    return status;
}

} // namespace veskar::scanner::cli
