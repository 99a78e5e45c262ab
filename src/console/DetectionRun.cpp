/*
 * Looks for suspect modules for the detection tab, on a job's thread. runDetection loads the
 * known-file lists, then Detection walks each process's mapped files on the system drive, the
 * system folder's drivers tree, and the top of the temp folder. A file is reported only the first
 * time MarkFileSeen sees it, while it is under its size limit and not a known file. Cancellation
 * is checked between processes and between passes.
 */
#include "console/DetectionRun.h"

#include "common/Fingerprint.h"
#include "console/FolderWalk.h"
#include "console/KnownFiles.h"
#include "platform/AsciiCase.h"
#include "platform/ProcessModules.h"

#include <sys/stat.h>

namespace veskar::console {

namespace fs = std::filesystem;

namespace {

// The size of a file's own entry, -1 when there is none.
std::int64_t fileSizeByName(const fs::path& native) {
    struct stat st {};
    // lstat gives a symlink's own size rather than its target's; -1 marks a file that no longer
    // exists.
    if (::lstat(native.c_str(), &st) != 0) return -1;
    return static_cast<std::int64_t>(st.st_size);
}

bool onSystemDrive(std::string_view windowsPath, std::string_view systemDrive) {
    // Compares drive letters in either case, so "c:\x" matches "C:". A system drive that is not
    // exactly two characters matches nothing, and the process pass then reports nothing.
    return windowsPath.size() >= 2 && systemDrive.size() == 2 && windowsPath[1] == ':' &&
           platform::asciiUpper(windowsPath[0]) == platform::asciiUpper(systemDrive[0]);
}

class Detection {
public:
    Detection(const DetectionSettings& settings, KnownFileLists& known, DetectionFindings& findings,
              JobControl& job)
        : m_settings(settings), m_known(known), m_findings(findings), m_job(job) {}

    void scanProcessModules() {
        (void)platform::mayReadAllProcesses(); // the pass reads what it may either way
        std::string systemDrive = ResolveFolderCode(m_settings.folders, "P");
        // Cancellation is only checked between processes, so a process already started has all its
        // modules handled.
        for (int pid : platform::processIds(m_settings.procRoot)) {
            if (m_job.cancelled()) return;
            // The modules of a process are worked through even after a stop.
            for (const fs::path& native :
                 platform::mappedFilesOfProcess(m_settings.procRoot, pid)) {
                auto windows = m_settings.drives.toWindows(native);
                // Every mapped file is reported as progress, by its native path when it has no
                // Windows name.
                m_job.report(0, 0, windows.value_or(native.string()));
                if (!windows || !onSystemDrive(*windows, systemDrive)) continue;
                // MarkFileSeen comes before the size and known-file checks. A module mapped by
                // many processes is checked once, and a later folder pass skips it as well.
                if (!m_known.MarkFileSeen(*windows)) continue;
                std::int64_t size = fileSizeByName(native);
                if (size < 0) continue; // gone since it was mapped
                if (static_cast<std::uint64_t>(size) >= ModuleSizeLimit) continue;
                if (m_known.IsKnownFile(*windows, native)) continue;
                m_findings.add(*windows);
            }
        }
    }

    void scanFolder(const std::string& folder, WalkDepth depth, std::uint64_t limit) {
        auto step = [&](const WalkedFile& file) {
            m_job.report(0, 0, file.path);
            // Only regular files that IsMZFile accepts are considered; everything else is still
            // reported as progress.
            if (!file.regular || !IsMZFile(file.native)) return;
            if (!m_known.MarkFileSeen(file.path)) return;
            if (file.size >= limit) return;
            if (m_known.IsKnownFile(file.path, file.native)) return;
            m_findings.add(file.path);
        };
        walkWindowsFolder(folder, m_settings.drives, depth, m_job, step);
    }

private:
    const DetectionSettings& m_settings;
    KnownFileLists& m_known;
    DetectionFindings& m_findings;
    JobControl& m_job;
};

} // namespace

DetectionOutcome runDetection(const DetectionSettings& settings, DetectionFindings& findings,
                              JobControl& job) {
    auto known = KnownFileLists::load(settings.programFolder, settings.folders, settings.drives,
                                      settings.wineModules);
    // When the lists can't be loaded, the run ends with only the load error and no pass runs.
    if (!known) return DetectionOutcome{known.error().message};
    Detection detection(settings, *known, findings, job);
    detection.scanProcessModules();
    std::string system = ResolveFolderCode(settings.folders, "S");
    // A folder code that resolves to an empty string skips that pass. A stop requested during the
    // process pass skips both folder passes.
    if (!job.cancelled() && !system.empty())
        detection.scanFolder(system + "\\drivers", WalkDepth::Tree, DriversSizeLimit);
    std::string temp = ResolveFolderCode(settings.folders, "T");
    if (!job.cancelled() && !temp.empty())
        detection.scanFolder(temp, WalkDepth::TopOnly, TempSizeLimit);
    return {};
}

} // namespace veskar::console
