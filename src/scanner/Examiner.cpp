#include "scanner/Examiner.h"

#include "common/Fingerprint.h"
#include "common/ListCipher.h"
#include "common/ListSeeds.h"
#include "common/SplitFields.h"
#include "common/WindowsPath.h"
#include "platform/DirectoryLister.h"
#include "platform/WindowsName.h"

#include <sys/stat.h>

#include <chrono>
#include <thread>

namespace veskar::scanner {

namespace fs = std::filesystem;
using platform::DirEntry;
using platform::EntryKind;

namespace {

void sleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

bool isRegularFile(const fs::path& native) {
    struct stat st {};
    return ::stat(native.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

// Lists `folder` in listing order; folders are walked depth first where they appear, links
// are never followed. Stops before the next entry once the session no longer runs.
template <typename OnFile>
void Examiner::walk(const std::string& folder, const fs::path& native, bool wantSizes,
                    OnFile& onFile) {
    SessionState& s = m_ctx.session;
    platform::listDirectory(native, wantSizes, [&](const DirEntry& entry) {
        if (!s.proceed()) return false; // held while paused, ended by Stop
        std::string path = folder + "\\" + platform::windowsNameOf(entry.name);
        if (entry.kind == EntryKind::Directory) {
            fs::path child = native / entry.name;
            if (!m_ctx.drives.walkStopsAt(child)) walk(path, child, wantSizes, onFile);
        } else
            onFile(path, native / entry.name, entry);
        return true;
    });
}

void Examiner::CountFilesUnder(const std::string& root) {
    std::string folder = withoutTrailingBackslash(root);
    auto native = m_ctx.drives.toNative(folder);
    if (!native) return;
    auto count = [this](const std::string&, const fs::path&, const DirEntry&) {
        m_ctx.session.totalFileCount.fetch_add(1, std::memory_order_relaxed);
    };
    walk(folder, *native, false, count);
}

void Examiner::ExamineFolderTree(const std::string& root) {
    std::string folder = withoutTrailingBackslash(root);
    auto native = m_ctx.drives.toNative(folder);
    if (!native) return;
    auto step = [this](const std::string& path, const fs::path& file, const DirEntry& entry) {
        if (entry.kind == EntryKind::Regular && entry.size < MaxExaminedSize && IsMZFile(file))
            ExamineFile(path, file);
        m_ctx.session.examinedFileCount.fetch_add(1, std::memory_order_relaxed);
        m_ctx.session.setCurrentPath(path);
        pauseAfterFile();
    };
    walk(folder, *native, true, step);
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

void Examiner::ExamineFile(const std::string& path, const fs::path& native) {
    std::string digest = FileDigestText(native, ScannerDigestFallback);
    judgeDigest(path, digest);
    std::lock_guard guard(m_ctx.session.lock);
    m_ctx.session.examinedDigests.push_back(std::move(digest));
}

void Examiner::judgeDigest(const std::string& path, const std::string& digest) {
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
            Detection d{DecodeLineBytes(*name, ThreatNameSeed), path};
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
        auto native = m_ctx.drives.toNative(path);
        if (native && IsMZFile(*native)) ExamineFile(path, *native);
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
        auto native = m_ctx.drives.toNative(path);
        if (native && isRegularFile(*native) && m_ctx.heuristic && !IsListedAsDetection(path) &&
            !IsListedAsSuspicious(path) && IsMZFile(*native) && !IsTrustedPath(path) &&
            !IsSuspiciousClean(*native))
            addSuspicious(path);
    }
}

void Examiner::CheckWatchedFolders() {
    auto step = [this](const std::string& path, const fs::path& file, const DirEntry&) {
        if (m_ctx.heuristic && IsMZFile(file) && !IsListedAsDetection(path) &&
            !IsListedAsSuspicious(path) && !IsTrustedPath(path) && !IsSuspiciousClean(file))
            addSuspicious(path);
    };
    for (const auto& line : m_ctx.store.watchedFolders) {
        if (!m_ctx.session.running.load()) return;
        auto fields = SplitFields(DecodeLine(line, ScannerListFileSeed), ',');
        if (fields.size() < 3) continue; // a malformed line names no folder
        std::string folder = ResolveFolderCode(m_ctx.folders, fields[0]) + "\\" + fields[1];
        folder = withoutTrailingBackslash(folder);
        if (auto native = m_ctx.drives.toNative(folder)) walk(folder, *native, false, step);
    }
}

bool Examiner::IsExcludedPath(const std::string& path) const {
    return m_ctx.store.excludedFullPaths.contains(path);
}

bool Examiner::IsTrustedPath(const std::string& path) const {
    return m_ctx.store.trustedFullPaths.contains(path);
}

bool Examiner::IsSuspiciousClean(const fs::path& native) const {
    std::string key = ReducedFingerprint(FileDigestText(native, ScannerDigestFallback));
    return !key.empty() && m_ctx.store.suspiciousCleanKeys.contains(key);
}

bool Examiner::IsListedAsDetection(const std::string& path) const {
    return m_ctx.listed.contains(ListedPaths::View::Detections, path);
}

bool Examiner::IsListedAsSuspicious(const std::string& path) const {
    return m_ctx.listed.contains(ListedPaths::View::Suspicious, path);
}

} // namespace veskar::scanner
