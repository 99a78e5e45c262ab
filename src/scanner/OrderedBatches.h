#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace veskar::scanner {

// Work handed out in batches to helper threads and taken back in the order it was given.
// The thread that submits helps with the work whenever it has to wait, so `helpers`
// threads plus itself do the processing. At most `maxInFlight` batches are on the way at
// once, which bounds the memory and the open files they hold.
template <typename Batch> class OrderedBatches {
public:
    using Process = std::function<void(Batch&)>;

    OrderedBatches(unsigned helpers, std::size_t maxInFlight, Process process,
                   const std::function<void()>& threadStart = {})
        : m_maxInFlight(maxInFlight), m_process(std::move(process)) {
        for (unsigned i = 0; i < helpers; ++i)
            m_helpers.emplace_back([this, threadStart] {
                if (threadStart) threadStart();
                helperLoop();
            });
    }
    ~OrderedBatches() {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_changed.notify_all();
        for (auto& t : m_helpers)
            t.join();
    }
    OrderedBatches(const OrderedBatches&) = delete;
    OrderedBatches& operator=(const OrderedBatches&) = delete;

    // Queues a batch; while too many are on the way, processes some and hands the finished
    // ones, in order, to `consume`.
    template <typename Consume> void submit(Batch batch, Consume&& consume) {
        std::unique_lock lock(m_mutex);
        m_slots.push_back(Slot{std::move(batch), State::Queued, nullptr});
        m_changed.notify_one();
        while (m_slots.size() > m_maxInFlight)
            advance(lock, consume);
    }
    // Processes and consumes every batch still queued.
    template <typename Consume> void finish(Consume&& consume) {
        std::unique_lock lock(m_mutex);
        while (!m_slots.empty())
            advance(lock, consume);
    }

private:
    enum class State { Queued, Working, Done };
    struct Slot {
        Batch batch;
        State state;
        std::exception_ptr failure;
    };

    // One step towards a shorter queue: consume the finished batches at its front, else
    // process a queued one, else wait for a helper.
    template <typename Consume> void advance(std::unique_lock<std::mutex>& lock, Consume& consume) {
        if (m_slots.front().state == State::Done) {
            Slot slot = std::move(m_slots.front());
            m_slots.pop_front();
            lock.unlock();
            if (slot.failure) std::rethrow_exception(slot.failure);
            consume(slot.batch);
            lock.lock();
        } else if (Slot* queued = claim()) {
            work(lock, *queued);
        } else {
            m_changed.wait(lock);
        }
    }
    Slot* claim() {
        for (Slot& slot : m_slots)
            if (slot.state == State::Queued) {
                slot.state = State::Working;
                return &slot;
            }
        return nullptr;
    }
    // A slot stays where it is while it is worked on: only finished slots leave the front.
    void work(std::unique_lock<std::mutex>& lock, Slot& slot) {
        lock.unlock();
        std::exception_ptr failure;
        try {
            m_process(slot.batch);
        } catch (...) {
            failure = std::current_exception(); // handed to the consuming thread
        }
        lock.lock();
        slot.failure = failure;
        slot.state = State::Done;
        m_changed.notify_all();
    }
    void helperLoop() {
        std::unique_lock lock(m_mutex);
        for (;;) {
            if (m_stopping) return;
            if (Slot* slot = claim())
                work(lock, *slot);
            else
                m_changed.wait(lock);
        }
    }

    const std::size_t m_maxInFlight;
    Process m_process;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Slot> m_slots; // in submission order
    bool m_stopping = false;
    std::vector<std::thread> m_helpers;
};

} // namespace veskar::scanner
