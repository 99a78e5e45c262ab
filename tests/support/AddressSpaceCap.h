#pragma once

#include <sys/resource.h>

#include <cstddef>
#include <fstream>
#include <string>

namespace veskar::test {

// Caps the process's address space at what it uses now plus `megabytes`, so a reader that
// grows without bound fails at once (std::bad_alloc) instead of filling the machine. Under
// AddressSanitizer, whose shadow memory needs a huge address space, nothing is capped (the
// fuzz runs' -malloc_limit_mb and -rss_limit_mb do it there).
inline void capAddressSpaceGrowth(std::size_t megabytes) {
#if defined(__SANITIZE_ADDRESS__)
    return;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return;
#endif
#endif
    std::ifstream status("/proc/self/status");
    std::size_t kilobytes = 0;
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmSize:", 0) == 0) kilobytes = std::stoul(line.substr(7));
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = (kilobytes << 10) + (megabytes << 20);
    ::setrlimit(RLIMIT_AS, &limit);
}

} // namespace veskar::test
