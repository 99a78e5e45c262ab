#pragma once

#include "common/Fingerprint.h"
#include "common/SpecialFolders.h"
#include "platform/DriveMap.h"
#include "platform/TreeWalk.h"
#include "scanner/ListedPaths.h"
#include "scanner/SessionState.h"
#include "scanner/SignatureStore.h"

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

namespace veskar::scanner {

enum class ScanSpeed { Fast, Normal, Slow };

// Files at or above this size are counted but never fingerprinted by the folder walk.
inline constexpr std::uint64_t MaxExaminedSize = 20'000'000;

// What the examination reads: the store, the folders and drives, what the views list, the
// speed the user chose; and the session it reports into.
struct ExamineContext {
    const SignatureStore& store;
    const SpecialFolderList& folders;
    const platform::DriveMap& drives;
    const ListedPaths& listed;
    const std::atomic<ScanSpeed>& speed;
    SessionState& session;
    bool heuristic = true;
    // Threads that read and fingerprint the files of a folder walk; the walk itself and the
    // decisions stay on the calling thread, in listing order.
    unsigned jobs = 1;
    // The folder walk also counts the total (where no separate counting walk runs).
    bool countWhileExamining = false;
};

// The per-file decisions and the walks of one session's workers. Paths are in Windows form;
// the drive map finds their native files.
class Examiner {
public:
    explicit Examiner(ExamineContext context) : m_ctx(context) {}

    void CountFilesUnder(const std::string& root);
    void ExamineFolderTree(const std::string& root);
    // Examines one file of a drive, opened from the drive's root without following a link.
    void ExamineFile(const std::string& path);
    // Examines single files (no size limit, no pause, not stopped by Stop).
    void ExamineRightClickFiles(const std::vector<std::string>& files);
    void CheckLocationList(const std::vector<std::string>& encodedEntries);
    void CheckWatchedFolders();

    bool IsExcludedPath(const std::string& path) const;
    bool IsTrustedPath(const std::string& path) const;
    // True when the digest's key is on the list of suspicious files known to be clean.
    bool IsSuspiciousClean(const std::optional<std::string>& digest) const;
    bool IsListedAsDetection(const std::string& path) const;
    bool IsListedAsSuspicious(const std::string& path) const;

private:
    // Walks the folder `path` depth first, its folder opened from the drive's root without
    // following a link (a folder that can't be reached so is walked as empty); `path` is the
    // walk's one path buffer, back as it was on return.
    template <typename OnFile> void walk(std::string& path, OnFile& onFile);
    void examineInBatches(std::string& path);
    // Records what the folder walk found of a file (a digest for an MZ file) and counts it.
    void afterWalkedFile(const std::string& path, FileLook& look);
    // Records an examined file's digest and what it says.
    void recordExamined(const std::string& path, std::string digest,
                        const std::optional<platform::FileStamp>& stamp);
    void pauseAfterFile() const;
    // Reports the file as a detection or a suspicious file when its digest says so.
    void judgeDigest(const std::string& path, const std::string& digest,
                     const std::optional<platform::FileStamp>& stamp);
    void addSuspicious(const std::string& path);
    // Lists an MZ file of a listed location or a watched folder as suspicious unless a view
    // lists it already or it is trusted or known to be clean; the file is read through `fd`
    // (which this closes).
    void judgeListedFile(const std::string& path, int fd);

    ExamineContext m_ctx;
};

} // namespace veskar::scanner
