#pragma once

#include <filesystem>
#include <optional>

namespace veskar {

// The lock that keeps two update checks (and a start's journal recovery during a check) off
// one program folder at once: an exclusive flock on ".veskar-update.lock" in the program
// folder, held as long as the object lives and dropped by the system if the process dies.
class UpdateLock {
public:
    // The lock, or nothing when another process (or another object) holds it or the lock
    // file can't be opened.
    static std::optional<UpdateLock> tryTake(const std::filesystem::path& programFolder);

    UpdateLock(UpdateLock&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    UpdateLock& operator=(UpdateLock&& other) noexcept;
    UpdateLock(const UpdateLock&) = delete;
    ~UpdateLock();

    // True when the lock file can't be opened at all (a folder the user may not write).
    static bool unusable(const std::filesystem::path& programFolder);

private:
    explicit UpdateLock(int fd) : m_fd(fd) {}
    int m_fd;
};

inline constexpr const char* UpdateLockName = ".veskar-update.lock";

} // namespace veskar
