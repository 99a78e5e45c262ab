/*
 * Runs each scan session on three threads. The examining worker walks the roots and then the
 * right-click files, and the counting worker totals files alongside it. The location worker waits
 * for examining to end, then checks the location lists and posts the end events. Sessions are
 * shared pointers in one list under one mutex, with the newest as current. Workers report through
 * session-tagged events and through the session state, which the window reads with progress and
 * takeNewRecords.
 */
#include "scanner/ScanEngine.h"

#include <algorithm>

#include "common/TextFile.h"
#include "platform/AsciiCase.h"
#include "platform/ThreadPriority.h"
#include "scanner/RightClickTargets.h"
#include "scanner/ScanRoots.h"

#include <condition_variable>
#include <latch>
#include <thread>

namespace veskar::scanner {

// One session's request, its shared state, its publication cursors and its three threads.
struct ScanEngine::Session {
    std::uint64_t id = 0;
    SessionRequest request;
    SessionState state;
    std::vector<std::string> refusedRoots; // roots whose links lead out of their drive
    // Counted down once by the examining worker; the location worker waits on it.
    std::latch examiningDone{1};
    std::size_t detectionCursor = 0;  // guarded by state.lock
    std::size_t suspiciousCursor = 0; // guarded by state.lock
    std::atomic<bool> ended{false};
    mutable std::mutex endMutex;
    mutable std::condition_variable endChanged;
    std::thread counting, examining, location;

    // Ended is set only by finish, the location worker's last step. The counting worker has its
    // own flag because it may still be walking then.
    bool allWorkersDone() const {
        return ended && !state.workerRunning[static_cast<int>(Worker::Counting)];
    }
};

ScanEngine::ScanEngine(std::filesystem::path programFolder, platform::DriveMap drives,
                       SpecialFolderList folders, const SignatureStore& store)
    : m_programFolder(std::move(programFolder)), m_drives(std::move(drives)),
      m_folders(std::move(folders)), m_store(store) {}

ScanEngine::~ScanEngine() {
    // Makes every pending end delay return at once.
    m_shutdown = true;
    std::vector<std::shared_ptr<Session>> sessions;
    {
        // The list is copied under the lock and the threads are joined outside it. Workers take
        // the same mutex to post events, so joining under it would wait forever.
        std::lock_guard lock(m_mutex);
        sessions = m_sessions;
    }
    for (auto& s : sessions) {
        // Each walk stops at its next entry, and a held worker is let go so it can reach its end.
        s->state.running = false;
        s->state.gate.release();
    }
    for (auto& s : sessions)
        for (std::thread* t : {&s->counting, &s->examining, &s->location})
            if (t->joinable()) t->join();
}

void ScanEngine::joinFinishedSessions() {
    std::lock_guard lock(m_mutex);
    std::erase_if(m_sessions, [](const std::shared_ptr<Session>& s) {
        // A session is joined under the lock only after finish has run and counting has ended,
        // when none of its workers posts any more.
        if (!s->allWorkersDone()) return false;
        for (std::thread* t : {&s->counting, &s->examining, &s->location})
            if (t->joinable()) t->join();
        return true;
    });
}

void ScanEngine::startSession(SessionRequest request) {
    // The old session is told to stop but is not waited for. Its threads are joined by a later
    // start or by the destructor.
    stopSession();
    joinFinishedSessions();
    auto session = std::make_shared<Session>();
    session->request = std::move(request);
    // Roots whose links leave their drive are dropped here and kept in refusedRoots for the
    // examining worker to report.
    session->request.roots = realScanRoots(m_drives, session->request.roots, session->refusedRoots);
    // Both flags are set before the threads start, so workerRunning does not report them idle
    // before they run.
    session->state.workerRunning[static_cast<int>(Worker::Counting)] = true;
    session->state.workerRunning[static_cast<int>(Worker::Examining)] = true;
    {
        std::lock_guard lock(m_mutex);
        session->id = m_nextId++;
        m_current = session;
        m_sessions.push_back(session);
    }
    Session& s = *session;
    // The threads capture the session by reference. The shared pointer in the session list keeps
    // it alive until they are joined.
    s.examining = std::thread([this, &s] { runExamining(s); });
    s.counting = std::thread([this, &s] { runCounting(s); });
    s.location = std::thread([this, &s] { runLocation(s); });
}

void ScanEngine::pauseSession() {
    std::lock_guard lock(m_mutex);
    if (m_current) m_current->state.gate.hold();
}

void ScanEngine::resumeSession() {
    std::lock_guard lock(m_mutex);
    if (m_current) m_current->state.gate.release();
}

void ScanEngine::stopSession() {
    std::lock_guard lock(m_mutex);
    if (!m_current) return;
    m_current->state.running = false;
    m_current->state.gate.release(); // a held worker goes on to its end
}

Examiner ScanEngine::examinerFor(Session& s) {
    // A jobs count of 0 is raised to 1.
    return Examiner(ExamineContext{m_store, m_folders, m_drives, m_listed, m_speed, s.state,
                                   s.request.heuristic, std::max(s.request.jobs, 1u),
                                   s.request.countWhileExamining});
}

void ScanEngine::runCounting(Session& s) {
    platform::lowerCurrentThreadPriority();
    // The right-click file count is read once, when this worker starts.
    s.state.totalFileCount += rightClickFileCount.load();
    Examiner examiner = examinerFor(s);
    // When counting happens during examining, this worker walks nothing and only clears its flag.
    if (!s.request.countWhileExamining)
        for (const auto& root : s.request.roots)
            examiner.CountFilesUnder(root);
    s.state.workerRunning[static_cast<int>(Worker::Counting)] = false;
}

void ScanEngine::runExamining(Session& s) {
    post(s, UiEventKind::MemoLine, "已经完成初始化，准备扫描。");
    post(s, UiEventKind::MemoLine, "开始扫描...");
    for (const auto& root : s.refusedRoots)
        post(s, UiEventKind::MemoLine, root + " 经过链接通向驱动器之外，没有扫描。");
    platform::lowerCurrentThreadPriority();
    Examiner examiner = examinerFor(s);
    for (const auto& root : s.request.roots)
        examiner.ExamineFolderTree(root);
    // An explicit file list is examined as given. Otherwise veskar.tmp is read, and it is emptied
    // only when it held files.
    if (s.request.rightClickFiles) {
        examiner.ExamineRightClickFiles(*s.request.rightClickFiles);
    } else {
        auto files = readRightClickList(m_programFolder);
        if (!files.empty()) {
            examiner.ExamineRightClickFiles(files);
            clearRightClickList(m_programFolder);
        }
    }
    s.state.workerRunning[static_cast<int>(Worker::Examining)] = false;
    // Releases the location worker; the examining flag is cleared before that.
    s.examiningDone.count_down();
}

void ScanEngine::runLocation(Session& s) {
    s.examiningDone.wait();
    // Sessions whose roots don't cover the system skip the location checks, and finish then posts
    // the done line itself.
    if (!rootsCoverSystem(s.request.roots, m_folders)) {
        pauseFor(s.request.endDelay);
        finish(s, false);
        return;
    }
    // The location flag is set only here, so it stays false for sessions that skip the checks.
    s.state.workerRunning[static_cast<int>(Worker::Location)] = true;
    s.state.locationEntryTotal = static_cast<std::int32_t>(m_store.locationEntryTotal());
    Examiner examiner = examinerFor(s);
    for (const auto& list : m_store.locationLists)
        examiner.CheckLocationList(list);
    examiner.CheckWatchedFolders();
    post(s, UiEventKind::MemoLine, "已经完成。");
    pauseFor(s.request.endDelay);
    finish(s, true);
}

// Posts the end events in order: timer off, the done line unless it was already posted, the path
// label, then session ended. Only after these is the session marked ended.
void ScanEngine::finish(Session& s, bool memoPosted) {
    post(s, UiEventKind::TimerOff, {});
    if (!memoPosted) post(s, UiEventKind::MemoLine, "已经完成。");
    post(s, UiEventKind::PathLabel, "扫描完成.");
    post(s, UiEventKind::SessionEnded, {});
    s.state.workerRunning[static_cast<int>(Worker::Location)] = false;
    {
        // Set under endMutex so that a waiter which has just checked ended can't miss the
        // notification.
        std::lock_guard lock(s.endMutex);
        s.ended = true;
    }
    s.endChanged.notify_all();
}

void ScanEngine::pauseFor(std::chrono::milliseconds delay) const {
    auto until = std::chrono::steady_clock::now() + delay;
    // Sleeps in 10 ms steps so that shutdown cuts the delay short: a 1000 ms end delay ends within
    // about 10 ms of the destructor starting.
    while (!m_shutdown && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

void ScanEngine::post(const Session& s, UiEventKind kind, std::string text) {
    std::lock_guard lock(m_mutex);
    // Tagged with the session id so that takeUiEvents can drop events of sessions that are no
    // longer current.
    m_events.emplace_back(s.id, UiEvent{kind, std::move(text)});
}

std::vector<UiEvent> ScanEngine::takeUiEvents() {
    std::lock_guard lock(m_mutex);
    std::vector<UiEvent> events;
    // Events of an older session are dropped: they must not change a later one.
    for (auto& [id, event] : m_events)
        if (m_current && id == m_current->id) events.push_back(std::move(event));
    // Every queued event is cleared, whether it was kept or not.
    m_events.clear();
    return events;
}

bool ScanEngine::workerRunning(Worker worker) const {
    std::lock_guard lock(m_mutex);
    return m_current && m_current->state.workerRunning[static_cast<int>(worker)];
}

bool ScanEngine::waitUntilHeld(int workers, std::chrono::milliseconds timeout) {
    std::shared_ptr<Session> session;
    {
        std::lock_guard lock(m_mutex);
        // The current session is copied out under the lock and waited on without it, so workers
        // can still post.
        session = m_current;
    }
    return session && session->state.gate.waitUntilWaiting(workers, timeout);
}

bool ScanEngine::waitForEarlierSessions(std::chrono::milliseconds timeout) const {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        {
            std::lock_guard lock(m_mutex);
            // Earlier sessions count as done once finish has run and their counting worker has
            // ended. The check repeats every 5 ms until the deadline.
            if (std::all_of(m_sessions.begin(), m_sessions.end(),
                            [&](const auto& s) { return s == m_current || s->allWorkersDone(); }))
                return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

bool ScanEngine::sessionActive() const {
    std::lock_guard lock(m_mutex);
    return m_current && !m_current->ended;
}

bool ScanEngine::waitForSessionEnd(std::chrono::milliseconds timeout) const {
    std::shared_ptr<Session> s;
    {
        std::lock_guard lock(m_mutex);
        s = m_current;
    }
    // Returns true when no session was ever started.
    if (!s) return true;
    std::unique_lock lock(s->endMutex);
    return s->endChanged.wait_for(lock, timeout, [&] { return s->ended.load(); });
}

ScanProgress ScanEngine::progress() const {
    std::shared_ptr<Session> s;
    {
        std::lock_guard lock(m_mutex);
        s = m_current;
    }
    ScanProgress p;
    if (!s) return p;
    p.totalFileCount = s->state.totalFileCount;
    p.examinedFileCount = s->state.examinedFileCount;
    p.locationEntryTotal = s->state.locationEntryTotal;
    p.locationEntriesChecked = s->state.locationEntriesChecked;
    p.locationRunning = s->state.workerRunning[static_cast<int>(Worker::Location)];
    // Only currentPath is read under the state lock; the counters are read without it.
    std::lock_guard guard(s->state.lock);
    p.currentPath = s->state.currentPath;
    return p;
}

NewRecords ScanEngine::takeNewRecords() {
    std::shared_ptr<Session> s;
    {
        std::lock_guard lock(m_mutex);
        s = m_current;
    }
    NewRecords records;
    if (!s) return records;
    std::lock_guard guard(s->state.lock);
    auto& d = s->state.pendingDetections;
    auto& p = s->state.pendingSuspicious;
    // Records before the cursors stay in the pending lists. With five detections and a cursor of
    // 3, two are returned and the cursor moves to 5.
    records.detections.assign(d.begin() + static_cast<std::ptrdiff_t>(s->detectionCursor), d.end());
    records.suspicious.assign(p.begin() + static_cast<std::ptrdiff_t>(s->suspiciousCursor),
                              p.end());
    s->detectionCursor = d.size();
    s->suspiciousCursor = p.size();
    return records;
}

std::vector<std::string> ScanEngine::examinedDigests() const {
    std::shared_ptr<Session> s;
    {
        std::lock_guard lock(m_mutex);
        s = m_current;
    }
    if (!s) return {};
    std::lock_guard guard(s->state.lock);
    return s->state.examinedDigests;
}

} // namespace veskar::scanner
