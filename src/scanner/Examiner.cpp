#include "scanner/Examiner.h"

#include "common/Fingerprint.h"
#include "common/ListCipher.h"
#include "common/ListSeeds.h"
#include "common/SplitFields.h"
#include "common/WindowsPath.h"
#include "platform/DirectoryLister.h"
#include "platform/FileHeads.h"
#include "platform/ThreadPriority.h"
#include "platform/TreeWalk.h"
#include "platform/WindowsName.h"
#include "scanner/OrderedBatches.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>

#include <chrono>
#include <thread>

namespace veskar::scanner {

namespace fs = std::filesystem;
using platform::EntryKind;

namespace {

void sleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace

// Walks `path` in listing order (see platform::walkTree); stops before the next entry once
// the session no longer runs, and is held there while it is paused.
template <typename OnFile> void Examiner::walk(std::string& path, OnFile& onFile) {
    auto native = m_ctx.drives.toNative(path);
    auto folder =
        platform::OpenFolder::adopt(platform::DriveFiles(m_ctx.drives).openFolder(path).release());
    if (!native || !folder) return;
    std::string nativeText = native->native();
    auto proceed = [this] { return m_ctx.session.proceed(); };
    platform::walkOpenFolder(path, nativeText, folder, m_ctx.drives, true, proceed, onFile);
}

void Examiner::CountFilesUnder(const std::string& root) {
    std::string folder = withoutTrailingBackslash(root);
    auto count = [this](const platform::TreeEntry&) {
        m_ctx.session.totalFileCount.fetch_add(1, std::memory_order_relaxed);
    };
    walk(folder, count);
}

void Examiner::ExamineFolderTree(const std::string& root) {
    std::string folder = withoutTrailingBackslash(root);
    examineInBatches(folder);
}

namespace {

// Files of the folder walk on their way to the helper threads and back.
struct FileBatch {
    struct Entry {
        std::string path;
        std::shared_ptr<platform::OpenFolder> folder;
        std::string name;
        bool regular;
        FileLook look;
    };
    std::vector<Entry> entries;
    std::size_t pathBytes = 0;
};

// Large enough that handing a batch over costs little beside reading its files; the path
// bytes keep the batches of a very deep tree small.
constexpr std::size_t FilesPerBatch = 64;
constexpr std::size_t PathBytesPerBatch = 64 * 1024;

} // namespace

// The walk stays on this thread and hands files over in batches; helpers (and this thread
// when it has to wait) open and fingerprint them; this thread takes the batches back in walk
// order and makes every decision, so the records come out the same for any number of jobs.
// With one job this thread does it all, a batch behind the walk, which still lets the first
// reads of a batch overlap.
void Examiner::examineInBatches(std::string& path) {
    SessionState& s = m_ctx.session;
    auto process = [&s](FileBatch& batch) {
        // The whole batch is opened and its heads read before any is looked at, so that on a
        // cold cache the reads overlap.
        thread_local std::vector<unsigned char> heads;
        thread_local std::vector<platform::FileHead> files;
        heads.resize(batch.entries.size() * LookHeadSize);
        files.clear();
        for (std::size_t i = 0; i < batch.entries.size(); ++i) {
            auto& e = batch.entries[i];
            // After Stop the rest is never handed back, so it need not be read.
            if (!e.regular || !s.running.load(std::memory_order_relaxed)) continue;
            files.push_back({e.folder->fd(), e.name.c_str(), &heads[i * LookHeadSize]});
        }
        platform::openAndReadHeads(files, LookHeadSize, LookOpenFlags);
        std::size_t next = 0;
        for (std::size_t i = 0; i < batch.entries.size(); ++i) {
            auto& e = batch.entries[i];
            if (next < files.size() && files[next].bytes == &heads[i * LookHeadSize]) {
                const platform::FileHead& f = files[next++];
                if (f.fd >= 0) e.look = lookAtHead(f.fd, f.bytes, f.length, MaxExaminedSize);
            }
        }
        platform::closeHeads(files);
        for (auto& e : batch.entries)
            e.folder.reset();
    };
    auto consume = [this, &s](FileBatch& batch) {
        for (auto& e : batch.entries) {
            if (!s.proceed()) return; // held while paused; after Stop nothing more counts
            afterWalkedFile(e.path, e.look);
        }
    };
    const unsigned helpers = m_ctx.jobs - 1;
    OrderedBatches<FileBatch> batches(helpers, helpers ? 4 * std::size_t{m_ctx.jobs} : 1, process,
                                      platform::lowerCurrentThreadPriority);
    FileBatch batch;
    auto step = [&](const platform::TreeEntry& file) {
        batch.entries.push_back(FileBatch::Entry{
            file.path, file.folder, file.name, file.kind == EntryKind::Regular, {}});
        batch.pathBytes += file.path.size();
        if (batch.entries.size() == FilesPerBatch || batch.pathBytes >= PathBytesPerBatch) {
            batches.submit(std::move(batch), consume);
            batch = FileBatch{};
        }
    };
    walk(path, step);
    if (!batch.entries.empty()) batches.submit(std::move(batch), consume);
    batches.finish(consume);
}

void Examiner::afterWalkedFile(const std::string& path, FileLook& look) {
    if (look.mz)
        recordExamined(path,
                       look.digest ? std::move(*look.digest) : std::string(ScannerDigestFallback),
                       look.stamp);
    m_ctx.session.examinedFileCount.fetch_add(1, std::memory_order_relaxed);
    if (m_ctx.countWhileExamining)
        m_ctx.session.totalFileCount.fetch_add(1, std::memory_order_relaxed);
    m_ctx.session.setCurrentPath(path);
    pauseAfterFile();
}

void Examiner::recordExamined(const std::string& path, std::string digest,
                              const std::optional<platform::FileStamp>& stamp) {
    judgeDigest(path, digest, stamp);
    std::lock_guard guard(m_ctx.session.lock);
    m_ctx.session.examinedDigests.push_back(std::move(digest));
}

void Examiner::pauseAfterFile() const {
    switch (m_ctx.speed.load(std::memory_order_relaxed)) {
    case ScanSpeed::Normal:
        sleepMs(1);
        break;
    case ScanSpeed::Slow:
        sleepMs(10);
        break;
    case ScanSpeed::Fast:
        break;
    }
}

void Examiner::ExamineFile(const std::string& path) {
    platform::UniqueFd fd = platform::DriveFiles(m_ctx.drives).openRegular(path);
    if (!fd.valid()) return;
    // No size limit for a file named on its own.
    FileLook look = lookAtOpenFile(fd.release(), UINT64_MAX);
    if (look.mz)
        recordExamined(path,
                       look.digest ? std::move(*look.digest) : std::string(ScannerDigestFallback),
                       look.stamp);
}

void Examiner::judgeDigest(const std::string& path, const std::string& digest,
                           const std::optional<platform::FileStamp>& stamp) {
    // The fallback digest of an unreadable file has no key and matches nothing.
    auto key = KeyTable::parse(ReducedFingerprint(digest));
    if (!key) return;
    const SignatureStore& st = m_ctx.store;
    std::optional<std::string_view> name;
    bool nameMissing = false;
    if (auto i = st.signatureKeys.find(*key)) {
        if (*i < st.signatureNames.size())
            name = st.signatureNames.bytes(*i);
        else
            nameMissing = true;
    } else if (auto j = st.deepSignatureKeys.find(*key); j && *j >= 1) {
        if (*j < st.deepSignatureNames.size())
            name = st.deepSignatureNames.bytes(*j);
        else
            nameMissing = true;
    }
    // A key whose name line is missing ends the decision for this file without a report.
    if (name) {
        if (!st.cleanKeys.find(*key) && !IsExcludedPath(path) && !IsListedAsDetection(path)) {
            Detection d{DecodeLineBytes(*name, ThreatNameSeed), path, stamp};
            std::lock_guard guard(m_ctx.session.lock);
            m_ctx.session.pendingDetections.push_back(std::move(d));
        }
    } else if (!nameMissing && m_ctx.heuristic &&
               (st.suspiciousKeys.find(*key) || st.deepSuspiciousKeys.find(*key))) {
        if (!IsListedAsDetection(path) && !IsListedAsSuspicious(path) &&
            !st.suspiciousCleanKeys.find(*key))
            addSuspicious(path);
    }
}

void Examiner::addSuspicious(const std::string& path) {
    std::lock_guard guard(m_ctx.session.lock);
    m_ctx.session.pendingSuspicious.push_back(path);
}

void Examiner::ExamineRightClickFiles(const std::vector<std::string>& files) {
    for (const auto& path : files) {
        m_ctx.session.gate.waitWhileHeld();
        m_ctx.session.examinedFileCount.fetch_add(1, std::memory_order_relaxed);
        ExamineFile(path);
        m_ctx.session.setCurrentPath(path);
    }
}

void Examiner::CheckLocationList(const std::vector<std::string>& encodedEntries) {
    SessionState& s = m_ctx.session;
    for (std::size_t i = 0; i < encodedEntries.size() && s.proceed(); ++i) {
        std::string entry = DecodeLine(encodedEntries[i], ScannerListFileSeed);
        std::string path = ExpandPathEntry(m_ctx.folders, entry);
        s.locationEntriesChecked.fetch_add(1, std::memory_order_relaxed);
        s.setCurrentPath(path);
        if (m_ctx.speed.load(std::memory_order_relaxed) == ScanSpeed::Slow) sleepMs(1);
        if (!isPathEntry(entry)) continue; // a malformed line names no file
        if (!m_ctx.heuristic) continue;
        // Opened from the drive's root without following a link: a listed location that is
        // a link never has a file outside the drive read.
        platform::UniqueFd fd = platform::DriveFiles(m_ctx.drives).openRegular(path);
        if (fd.valid()) judgeListedFile(path, fd.release());
    }
}

void Examiner::judgeListedFile(const std::string& path, int fd) {
    if (IsListedAsDetection(path) || IsListedAsSuspicious(path) || IsTrustedPath(path)) {
        ::close(fd);
        return;
    }
    FileLook look = lookAtOpenFile(fd, UINT64_MAX);
    if (look.mz && !IsSuspiciousClean(look.digest)) addSuspicious(path);
}

void Examiner::CheckWatchedFolders() {
    auto step = [this](const platform::TreeEntry& walked) {
        if (!m_ctx.heuristic || walked.kind != EntryKind::Regular) return;
        int fd = openToLook(walked.folder->fd(), walked.name);
        if (fd >= 0) judgeListedFile(walked.path, fd);
    };
    for (const auto& line : m_ctx.store.watchedFolders) {
        if (!m_ctx.session.running.load()) return;
        auto fields = SplitFields(DecodeLine(line, ScannerListFileSeed), ',');
        if (fields.size() < 3) continue; // a malformed line names no folder
        std::string folder = ResolveFolderCode(m_ctx.folders, fields[0]) + "\\" + fields[1];
        folder = withoutTrailingBackslash(folder);
        walk(folder, step);
    }
}

bool Examiner::IsExcludedPath(const std::string& path) const {
    return m_ctx.store.excludedFullPaths.contains(path);
}

bool Examiner::IsTrustedPath(const std::string& path) const {
    return m_ctx.store.trustedFullPaths.contains(path);
}

bool Examiner::IsSuspiciousClean(const std::optional<std::string>& digest) const {
    std::string key = ReducedFingerprint(digest ? *digest : std::string(ScannerDigestFallback));
    return !key.empty() && m_ctx.store.suspiciousCleanKeys.contains(key);
}

bool Examiner::IsListedAsDetection(const std::string& path) const {
    return m_ctx.listed.contains(ListedPaths::View::Detections, path);
}

bool Examiner::IsListedAsSuspicious(const std::string& path) const {
    return m_ctx.listed.contains(ListedPaths::View::Suspicious, path);
}

} // namespace veskar::scanner
