/*
 * Takes the update lock as a non-blocking exclusive flock on a lock file in the program folder.
 * The lock is held for as long as the UpdateLock that owns the descriptor lives, and a move hands
 * the descriptor over.
 */
#include "common/UpdateLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <utility>

namespace veskar {

namespace {

int openLockFile(const std::filesystem::path& programFolder) {
    return ::open((programFolder / UpdateLockName).c_str(),
                  O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
}

} // namespace

std::optional<UpdateLock> UpdateLock::tryTake(const std::filesystem::path& programFolder) {
    int fd = openLockFile(programFolder);
    if (fd < 0) return std::nullopt;
    // LOCK_NB makes a lock held elsewhere fail at once instead of waiting; the descriptor is
    // closed so it does not leak.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    return UpdateLock(fd);
}

// True only when the lock file cannot be opened or created; a file that opens but is locked counts
// as usable.
bool UpdateLock::unusable(const std::filesystem::path& programFolder) {
    int fd = openLockFile(programFolder);
    if (fd < 0) return true;
    ::close(fd);
    return false;
}

UpdateLock& UpdateLock::operator=(UpdateLock&& other) noexcept {
    if (this != &other) {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

UpdateLock::~UpdateLock() {
    if (m_fd >= 0) ::close(m_fd); // closing the last descriptor releases the flock
}

} // namespace veskar
