#pragma once

#include <linux/io_uring.h>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace veskar::platform {

// The kernel's submission and completion rings (io_uring), used through its raw system calls:
// requests are queued in shared memory and handed over, many at once, by one call.
class SubmissionRing {
public:
    // A ring for `entries` requests at a time; nothing when the kernel has no rings or
    // refuses them (containers often do).
    static std::unique_ptr<SubmissionRing> create(unsigned entries);
    ~SubmissionRing();
    SubmissionRing(const SubmissionRing&) = delete;
    SubmissionRing& operator=(const SubmissionRing&) = delete;

    unsigned capacity() const { return m_entries; }
    // The next request to fill in, cleared; nothing when `capacity()` are queued already.
    io_uring_sqe* queue();
    // Hands every queued request over and waits until all have completed, calling
    // `done(userData, result)` for each. False when the kernel took none of them (they are
    // dropped): requests handed over before that have still completed.
    template <typename Done> bool submitAndWait(Done&& done) {
        bool handedOver = submitQueued();
        for (;;) {
            reap(done);
            if (m_inFlight == 0) return handedOver;
            if (!waitForCompletions()) return false;
        }
    }

private:
    SubmissionRing() = default;
    // Hands the queued requests over and waits for all in flight, in one call when it can.
    bool submitQueued();
    bool waitForCompletions();
    template <typename Done> void reap(Done& done) {
        unsigned head = *m_cqHead;
        const unsigned tail = __atomic_load_n(m_cqTail, __ATOMIC_ACQUIRE);
        for (; head != tail; ++head, --m_inFlight) {
            const io_uring_cqe& cqe = m_cqes[head & *m_cqMask];
            done(cqe.user_data, cqe.res);
        }
        __atomic_store_n(m_cqHead, head, __ATOMIC_RELEASE);
    }

    int m_fd = -1;
    unsigned m_entries = 0;
    void* m_rings = nullptr; // submission and completion rings in one mapping
    std::size_t m_ringsSize = 0;
    io_uring_sqe* m_sqes = nullptr;
    std::size_t m_sqesSize = 0;
    unsigned* m_sqTail = nullptr;
    unsigned* m_sqMask = nullptr;
    unsigned* m_sqArray = nullptr;
    unsigned* m_cqHead = nullptr;
    unsigned* m_cqTail = nullptr;
    unsigned* m_cqMask = nullptr;
    io_uring_cqe* m_cqes = nullptr;
    unsigned m_queued = 0;   // filled in, not yet handed over
    unsigned m_inFlight = 0; // handed over, not yet completed
};

} // namespace veskar::platform
