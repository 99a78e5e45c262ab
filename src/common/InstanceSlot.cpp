#include "common/InstanceSlot.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>

namespace veskar {

std::string InstanceSlot::channelName(const std::string& name) {
    return name + "-" + std::to_string(::getuid());
}

InstanceSlot::InstanceSlot(const std::string& name) {
    std::string shmName = "/" + channelName(name);
    m_fd = ::shm_open(shmName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_fd < 0) return;
    struct stat st {};
    if (::fstat(m_fd, &st) != 0 || (st.st_size < 4 && ::ftruncate(m_fd, 4) != 0)) return;
    void* view = ::mmap(nullptr, 4, PROT_READ | PROT_WRITE, MAP_SHARED, m_fd, 0);
    if (view != MAP_FAILED) m_view = view;
}

InstanceSlot::~InstanceSlot() {
    if (m_view) ::munmap(m_view, 4);
    if (m_fd >= 0) ::close(m_fd);
}

namespace {

// True when the process runs the same program file as this one: a process id left in the
// slot by an instance that ended may have been given to another program since.
bool runsThisProgram(pid_t pid) {
    std::error_code ec;
    auto other = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec);
    if (ec) return ::kill(pid, 0) == 0 || errno == EPERM; // can't tell: trust the slot
    auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return !ec && other.filename() == self.filename();
}

} // namespace

std::optional<pid_t> InstanceSlot::claimOrFindRunning() {
    if (!m_view) return std::nullopt;
    ::flock(m_fd, LOCK_EX); // two starts at once: one claims, the other finds it
    std::int32_t held = 0;
    std::memcpy(&held, m_view, 4);
    std::optional<pid_t> running;
    bool alive = held > 0 && held != ::getpid() && (::kill(held, 0) == 0 || errno == EPERM) &&
                 runsThisProgram(held);
    if (alive) {
        running = static_cast<pid_t>(held);
    } else {
        std::int32_t self = ::getpid();
        std::memcpy(m_view, &self, 4);
    }
    ::flock(m_fd, LOCK_UN);
    return running;
}

} // namespace veskar
