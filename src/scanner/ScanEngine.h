#pragma once

#include "common/SpecialFolders.h"
#include "platform/DriveMap.h"
#include "scanner/Examiner.h"
#include "scanner/ListedPaths.h"
#include "scanner/SessionState.h"
#include "scanner/SignatureStore.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace veskar::scanner {

// What the workers ask the window to show; applied on the user-interface thread, in order.
enum class UiEventKind { MemoLine, PathLabel, SessionEnded, TimerOff };
struct UiEvent {
    UiEventKind kind;
    std::string text;
};

struct SessionRequest {
    std::vector<std::string> roots; // folders to walk, in Windows form, in order
    // Single files to examine after the walks; nothing means the right-click list
    // veskar.tmp of the program folder, which is emptied once examined.
    std::optional<std::vector<std::string>> rightClickFiles;
    bool heuristic = true;
    std::chrono::milliseconds endDelay{1000}; // the pause before the end is shown
    // Threads that read and fingerprint the files of the folder walks (the command line's
    // --jobs); the window keeps one.
    unsigned jobs = 1;
    // The examining walk counts the total itself and the counting worker walks nothing: the
    // tree is listed once, and the total is known only at the end (the command line).
    bool countWhileExamining = false;
};

struct ScanProgress {
    std::int32_t totalFileCount = 0;
    std::int32_t examinedFileCount = 0;
    std::int32_t locationEntryTotal = 0;
    std::int32_t locationEntriesChecked = 0;
    bool locationRunning = false;
    std::string currentPath;
};

// Records found since the last publication.
struct NewRecords {
    std::vector<Detection> detections;
    std::vector<std::string> suspicious;
};

// Runs scan sessions: a counting worker and an examining worker side by side, then, when
// the roots cover the system, the location worker. Lives as long as the scanner window and
// ends every worker before it goes away.
class ScanEngine {
public:
    ScanEngine(std::filesystem::path programFolder, platform::DriveMap drives,
               SpecialFolderList folders, const SignatureStore& store);
    ~ScanEngine();
    ScanEngine(const ScanEngine&) = delete;
    ScanEngine& operator=(const ScanEngine&) = delete;

    // Starts a session; a session still running is stopped first.
    void startSession(SessionRequest request);
    void pauseSession();
    void resumeSession();
    // Ends every walk and list check at its next entry; the workers then finish their last
    // steps (the right-click files are still examined).
    void stopSession();

    bool workerRunning(Worker worker) const;
    // After a pause: waits until `workers` of the current session's workers are held at
    // their next step; false when `timeout` passed first.
    bool waitUntilHeld(int workers, std::chrono::milliseconds timeout);
    // Waits until the workers of every stopped earlier session have ended.
    bool waitForEarlierSessions(std::chrono::milliseconds timeout) const;
    // True from the start of a session until its end steps are done.
    bool sessionActive() const;
    // Waits (for tests and the command line) until the current session's end steps are done.
    bool waitForSessionEnd(std::chrono::milliseconds timeout) const;

    void setSpeed(ScanSpeed speed) { m_speed = speed; }
    ScanSpeed speed() const { return m_speed; }
    ScanProgress progress() const;
    std::vector<UiEvent> takeUiEvents();
    // The pending records after the publication cursors; advances the cursors.
    NewRecords takeNewRecords();
    // The digest text of every file examined in the current session, in order.
    std::vector<std::string> examinedDigests() const;

    ListedPaths& listedPaths() { return m_listed; }

    // Single files of the right-click list; added to every session's total.
    std::atomic<std::int32_t> rightClickFileCount{0};

private:
    struct Session;
    void runCounting(Session& session);
    void runExamining(Session& session);
    void runLocation(Session& session);
    void finish(Session& session, bool memoFirst);
    void post(const Session& session, UiEventKind kind, std::string text);
    void pauseFor(std::chrono::milliseconds delay) const;
    Examiner examinerFor(Session& session);
    void joinFinishedSessions();

    std::filesystem::path m_programFolder;
    platform::DriveMap m_drives;
    SpecialFolderList m_folders;
    const SignatureStore& m_store;
    ListedPaths m_listed;
    std::atomic<ScanSpeed> m_speed{ScanSpeed::Fast};
    std::atomic<bool> m_shutdown{false};

    mutable std::mutex m_mutex; // guards the session list, the current session and the events
    std::vector<std::shared_ptr<Session>> m_sessions;
    std::shared_ptr<Session> m_current;
    std::vector<std::pair<std::uint64_t, UiEvent>> m_events;
    std::uint64_t m_nextId = 1;
};

} // namespace veskar::scanner
