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
#include <fstream>
#include <sstream>

namespace veskar {

namespace {

// The slot holds the process id (4 bytes, where older starts left it) and the process's start
// time in clock ticks since boot (8 bytes): together they name one process for as long as
// the machine runs, whatever happens to its program file.
constexpr std::size_t PidOffset = 0;
constexpr std::size_t StartOffset = 4;
constexpr std::size_t SlotSize = 12;

} // namespace

std::string InstanceSlot::channelName(const std::string& name) {
    return name + "-" + std::to_string(::getuid());
}

std::uint64_t InstanceSlot::processStartTime(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The command name is in parentheses and may hold blanks and parentheses itself: the
    // fields after it start behind the last ")".
    auto close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(text.substr(close + 1));
    std::string field;
    // Field 3 (state) is the first after the name; the start time is field 22.
    for (int i = 3; i < 22; ++i)
        if (!(fields >> field)) return 0;
    std::uint64_t start = 0;
    if (!(fields >> start)) return 0;
    return start;
}

InstanceSlot::InstanceSlot(const std::string& name) {
    std::string shmName = "/" + channelName(name);
    m_fd = ::shm_open(shmName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_fd < 0) return;
    struct stat st {};
    if (::fstat(m_fd, &st) != 0 ||
        (st.st_size < static_cast<off_t>(SlotSize) && ::ftruncate(m_fd, SlotSize) != 0))
        return;
    void* view = ::mmap(nullptr, SlotSize, PROT_READ | PROT_WRITE, MAP_SHARED, m_fd, 0);
    if (view != MAP_FAILED) m_view = view;
}

InstanceSlot::~InstanceSlot() {
    if (m_view) ::munmap(m_view, SlotSize);
    if (m_fd >= 0) ::close(m_fd);
}

namespace {

bool processExists(pid_t pid) {
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

// The program file a process runs, without the " (deleted)" the kernel adds once the file was
// replaced or removed.
std::string programFileName(const std::string& exeLink, std::error_code& ec) {
    std::string name = std::filesystem::read_symlink(exeLink, ec).filename().string();
    constexpr std::string_view Deleted = " (deleted)";
    if (name.size() > Deleted.size() && name.ends_with(Deleted))
        name.resize(name.size() - Deleted.size());
    return name;
}

// For a slot written without a start time: true when the process runs a program file of the
// same name as this one (a process id left by an instance that ended may have been given to
// another program since).
bool runsThisProgram(pid_t pid) {
    std::error_code ec;
    auto other = programFileName("/proc/" + std::to_string(pid) + "/exe", ec);
    if (ec) return processExists(pid); // can't tell: trust the slot
    auto self = programFileName("/proc/self/exe", ec);
    return !ec && other == self;
}

} // namespace

std::optional<pid_t> InstanceSlot::claimOrFindRunning() {
    if (!m_view) return std::nullopt;
    auto* bytes = static_cast<unsigned char*>(m_view);
    ::flock(m_fd, LOCK_EX); // two starts at once: one claims, the other finds it
    std::int32_t held = 0;
    std::uint64_t heldStart = 0;
    std::memcpy(&held, bytes + PidOffset, sizeof held);
    std::memcpy(&heldStart, bytes + StartOffset, sizeof heldStart);
    std::optional<pid_t> running;
    bool alive = held > 0 && held != ::getpid() && processExists(held);
    if (alive) {
        // The same id with the same start time is the same process, whatever became of its
        // program file; a slot without a start time is checked by the program's name.
        alive = heldStart != 0 ? processStartTime(held) == heldStart : runsThisProgram(held);
    }
    if (alive) {
        running = static_cast<pid_t>(held);
    } else {
        std::int32_t self = ::getpid();
        std::uint64_t selfStart = processStartTime(self);
        std::memcpy(bytes + PidOffset, &self, sizeof self);
        std::memcpy(bytes + StartOffset, &selfStart, sizeof selfStart);
    }
    ::flock(m_fd, LOCK_UN);
    return running;
}

} // namespace veskar
