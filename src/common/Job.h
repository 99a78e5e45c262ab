#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace veskar {

// How far a job has come, as plain data the window draws.
struct JobProgress {
    std::int64_t done = 0;
    std::int64_t total = 0;
    std::string current; // what it works on now (a path, a step)
};

// What a job's work sees of its job: the cancel flag to test between steps and the place to
// report progress. Safe to use from both threads.
class JobControl {
public:
    bool cancelled() const { return m_cancel.load(std::memory_order_relaxed); }
    void cancel() { m_cancel.store(true, std::memory_order_relaxed); }
    void report(std::int64_t done, std::int64_t total, std::string current = {}) {
        std::lock_guard guard(m_lock);
        m_progress = JobProgress{done, total, std::move(current)};
    }
    JobProgress progress() const {
        std::lock_guard guard(m_lock);
        return m_progress;
    }

private:
    std::atomic<bool> m_cancel{false};
    mutable std::mutex m_lock;
    JobProgress m_progress;
};

// One long operation on a thread of its own: parameters go in through the work function, a
// result of type R comes out, progress is read as data, and cancel() asks the work to stop
// at its next step. The owner polls finished() (a window from a timer) or passes a callback
// that runs on the job's thread when the work is done. Destroying a job cancels and joins it.
template <typename R> class Job {
public:
    using Work = std::function<R(JobControl&)>;

    explicit Job(Work work, std::function<void()> onFinished = {})
        : m_thread([this, work = std::move(work), onFinished = std::move(onFinished)] {
              try {
                  m_result.emplace(work(m_control));
              } catch (...) {
                  m_exception = std::current_exception();
              }
              {
                  std::lock_guard guard(m_lock);
                  m_finished = true;
              }
              m_done.notify_all();
              if (onFinished) onFinished();
          }) {}
    ~Job() {
        m_control.cancel();
        if (m_thread.joinable()) m_thread.join();
    }
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;

    void cancel() { m_control.cancel(); }
    JobProgress progress() const { return m_control.progress(); }
    bool finished() const {
        std::lock_guard guard(m_lock);
        return m_finished;
    }
    // Waits at most `timeout`; true once the work is done.
    bool waitFor(std::chrono::milliseconds timeout) {
        std::unique_lock guard(m_lock);
        return m_done.wait_for(guard, timeout, [this] { return m_finished; });
    }
    // Waits for the work and hands over its result; an exception the work threw is thrown
    // here, on the owner's thread.
    R take() {
        if (m_thread.joinable()) m_thread.join();
        if (m_exception) std::rethrow_exception(m_exception);
        return std::move(*m_result);
    }

private:
    JobControl m_control;
    mutable std::mutex m_lock;
    std::condition_variable m_done;
    bool m_finished = false;
    std::optional<R> m_result;
    std::exception_ptr m_exception;
    std::thread m_thread; // last: it starts once everything above exists
};

// Hands over the job's result; when the work threw, `failed(message)` makes the result
// instead, the action's own failure (which its ending shows as that action's failure
// dialog), so no exception of a job reaches the window's event loop.
template <typename R, typename Failed> R takeOrFailure(Job<R>& job, Failed failed) {
    try {
        return job.take();
    } catch (const std::exception& e) {
        return failed(std::string(e.what()));
    } catch (...) {
        return failed(std::string("unknown error"));
    }
}

// A finished job's result (or the failure `failed` makes of its exception), the job gone;
// nothing while it runs or when there is none.
template <typename R, typename Failed>
std::optional<R> takeFinished(std::unique_ptr<Job<R>>& job, Failed failed) {
    if (!job || !job->finished()) return std::nullopt;
    R result = takeOrFailure(*job, failed);
    job.reset();
    return result;
}

} // namespace veskar
