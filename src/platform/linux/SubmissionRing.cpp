/*
 * Sets up and drives an io_uring instance through its raw system calls. create maps the shared
 * region that holds both rings, and separately the request array, then keeps pointers at the
 * offsets the kernel reports. queue fills request slots past the tail the kernel sees.
 * submitQueued publishes them by moving that tail, then enters the kernel until all are consumed.
 * waitForCompletions blocks until requests complete, and reaping in the header lowers m_inFlight
 * again.
 */
#include "platform/linux/SubmissionRing.h"

#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace veskar::platform {

namespace {

template <typename T> T* at(void* base, std::uint32_t offset) {
    return reinterpret_cast<T*>(static_cast<char*>(base) + offset);
}

} // namespace

std::unique_ptr<SubmissionRing> SubmissionRing::create(unsigned entries) {
    io_uring_params params{};
    int fd = static_cast<int>(::syscall(__NR_io_uring_setup, entries, &params));
    if (fd < 0) return nullptr;
    // Owned from here on, so each early return below closes the descriptor and unmaps whatever was
    // already mapped, through the destructor.
    std::unique_ptr<SubmissionRing> ring(new SubmissionRing);
    ring->m_fd = fd;
    // Older kernels map the two rings separately; those are not worth a second path.
    if (!(params.features & IORING_FEAT_SINGLE_MMAP)) return nullptr;
    // With one mapping for both rings, the region must cover the larger of the two. The submission
    // ring ends after its index array, the completion ring after its entries.
    const std::size_t sqSize = params.sq_off.array + params.sq_entries * sizeof(unsigned);
    const std::size_t cqSize = params.cq_off.cqes + params.cq_entries * sizeof(io_uring_cqe);
    ring->m_ringsSize = sqSize > cqSize ? sqSize : cqSize;
    void* rings = ::mmap(nullptr, ring->m_ringsSize, PROT_READ | PROT_WRITE,
                         MAP_SHARED | MAP_POPULATE, fd, IORING_OFF_SQ_RING);
    if (rings == MAP_FAILED) return nullptr;
    ring->m_rings = rings;
    ring->m_sqesSize = params.sq_entries * sizeof(io_uring_sqe);
    void* sqes = ::mmap(nullptr, ring->m_sqesSize, PROT_READ | PROT_WRITE,
                        MAP_SHARED | MAP_POPULATE, fd, IORING_OFF_SQES);
    if (sqes == MAP_FAILED) return nullptr;
    ring->m_sqes = static_cast<io_uring_sqe*>(sqes);
    ring->m_entries = params.sq_entries;
    ring->m_sqTail = at<unsigned>(rings, params.sq_off.tail);
    ring->m_sqMask = at<unsigned>(rings, params.sq_off.ring_mask);
    ring->m_sqArray = at<unsigned>(rings, params.sq_off.array);
    ring->m_cqHead = at<unsigned>(rings, params.cq_off.head);
    ring->m_cqTail = at<unsigned>(rings, params.cq_off.tail);
    ring->m_cqMask = at<unsigned>(rings, params.cq_off.ring_mask);
    ring->m_cqes = at<io_uring_cqe>(rings, params.cq_off.cqes);
    return ring;
}

SubmissionRing::~SubmissionRing() {
    if (m_sqes) ::munmap(m_sqes, m_sqesSize);
    if (m_rings) ::munmap(m_rings, m_ringsSize);
    if (m_fd >= 0) ::close(m_fd);
}

io_uring_sqe* SubmissionRing::queue() {
    // Queued and in-flight requests together are kept within the ring's entry count.
    if (m_queued + m_inFlight >= m_entries) return nullptr;
    // Only this thread writes the tail: the kernel reads it.
    const unsigned tail = *m_sqTail + m_queued;
    const unsigned index = tail & *m_sqMask;
    io_uring_sqe* sqe = &m_sqes[index];
    // Cleared so that no field from an earlier request carries over into this one.
    std::memset(sqe, 0, sizeof *sqe);
    // Slot i of the index array names request i, so the array and the requests advance in step.
    m_sqArray[index] = index;
    ++m_queued;
    return sqe;
}

bool SubmissionRing::submitQueued() {
    if (m_queued == 0) return true;
    // The release store makes the filled-in requests visible to the kernel before it sees the new
    // tail.
    __atomic_store_n(m_sqTail, *m_sqTail + m_queued, __ATOMIC_RELEASE);
    while (m_queued > 0) {
        // Submits every queued request and waits for as many completions as would then be in
        // flight; taken is how many requests the kernel consumed.
        long taken = ::syscall(__NR_io_uring_enter, m_fd, m_queued, m_queued + m_inFlight,
                               IORING_ENTER_GETEVENTS, nullptr, 0);
        if (taken < 0 && errno == EINTR) continue;
        if (taken <= 0) {
            // Take the requests back that the kernel did not consume.
            __atomic_store_n(m_sqTail, *m_sqTail - m_queued, __ATOMIC_RELEASE);
            m_queued = 0;
            return false;
        }
        m_queued -= static_cast<unsigned>(taken);
        m_inFlight += static_cast<unsigned>(taken);
    }
    return true;
}

bool SubmissionRing::waitForCompletions() {
    for (;;) {
        long r =
            ::syscall(__NR_io_uring_enter, m_fd, 0, m_inFlight, IORING_ENTER_GETEVENTS, nullptr, 0);
        // Any successful return counts, even if not all of m_inFlight have completed;
        // submitAndWait reaps and calls this again until none remain.
        if (r >= 0) return true;
        if (errno != EINTR) return false;
    }
}

} // namespace veskar::platform
