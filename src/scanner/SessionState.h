#pragma once

#include "platform/DriveFiles.h"
#include "scanner/PauseGate.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace veskar::scanner {

// A detection found by a worker; path and threat name stay separate fields, so a comma in a
// path never changes which file later actions touch.
struct Detection {
    std::string threatName;
    std::string path;
    // The file the examination read; removal and quarantine act only on that same file.
    std::optional<platform::FileStamp> stamp;
};

enum class Worker { Counting, Examining, Location };

// The shared state of one scan session. Each session has its own, so the workers of a
// stopped session can never change a later one.
struct SessionState {
    std::atomic<bool> running{true}; // cleared by Stop
    std::atomic<std::int32_t> totalFileCount{0};
    std::atomic<std::int32_t> examinedFileCount{0};
    std::atomic<std::int32_t> locationEntryTotal{0};
    std::atomic<std::int32_t> locationEntriesChecked{0};
    std::atomic<bool> workerRunning[3] = {false, false, false};
    PauseGate gate;

    // Guarded by `lock`.
    std::mutex lock;
    std::string currentPath;
    std::vector<Detection> pendingDetections;
    std::vector<std::string> pendingSuspicious;
    std::vector<std::string> examinedDigests;

    // A worker's checkpoint between entries: waits while the session is paused and answers
    // whether the session still runs.
    bool proceed() {
        gate.waitWhileHeld();
        return running.load(std::memory_order_relaxed);
    }
    void setCurrentPath(const std::string& path) {
        std::lock_guard guard(lock);
        currentPath = path;
    }
};

} // namespace veskar::scanner
