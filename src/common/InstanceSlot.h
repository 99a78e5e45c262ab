#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>

namespace veskar {

// One running instance per user session: a shared-memory slot named after the program holds
// the process id of the running instance and the time that process started. The slot is not
// cleared at exit; a slot whose process is gone (or whose id now belongs to a process started
// at another time) counts as empty.
class InstanceSlot {
public:
    explicit InstanceSlot(const std::string& name);
    ~InstanceSlot();
    InstanceSlot(const InstanceSlot&) = delete;
    InstanceSlot& operator=(const InstanceSlot&) = delete;

    // Claims the slot for this process, or answers the id of the instance that holds it.
    // When no slot can be had, every start goes on (nothing is answered).
    std::optional<pid_t> claimOrFindRunning();

    // The per-user name for the channel through which a second start asks the first to show
    // itself.
    static std::string channelName(const std::string& name);

    // When the process started, in clock ticks since boot (0 when it can't be read).
    static std::uint64_t processStartTime(pid_t pid);

private:
    int m_fd = -1;
    void* m_view = nullptr;
};

} // namespace veskar
