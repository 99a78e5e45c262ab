#include "platform/ThreadPriority.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace veskar::platform {

void lowerCurrentThreadPriority() {
    // The nice value is per thread on Linux; one step up is one step below normal.
    auto tid = static_cast<id_t>(::syscall(SYS_gettid));
    errno = 0;
    int current = ::getpriority(PRIO_PROCESS, tid);
    if (errno == 0) ::setpriority(PRIO_PROCESS, tid, current + 1);
}

} // namespace veskar::platform
