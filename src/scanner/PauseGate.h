#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace veskar::scanner {

// Holds workers between entries while a session is paused. A worker waits only at its
// checkpoints, never inside a shared-state update.
class PauseGate {
public:
    void hold() {
        std::lock_guard lock(m_mutex);
        m_held = true;
    }
    void release() {
        {
            std::lock_guard lock(m_mutex);
            m_held = false;
        }
        m_changed.notify_all();
    }
    bool held() const {
        std::lock_guard lock(m_mutex);
        return m_held;
    }
    void waitWhileHeld() {
        std::unique_lock lock(m_mutex);
        if (!m_held) return;
        ++m_waiting;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return !m_held; });
        --m_waiting;
    }
    // Waits until `count` threads sit held at the gate; false when `timeout` passed first.
    bool waitUntilWaiting(int count, std::chrono::milliseconds timeout) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, timeout, [&] { return m_waiting >= count; });
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_held = false;
    int m_waiting = 0; // threads waiting at the gate while it is held
};

} // namespace veskar::scanner
