#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

// Shared by the fuzz targets: the input as text, a scratch folder of the process's own,
// and a check that aborts (so the fuzzer keeps the input) when an invariant breaks.
namespace veskar::fuzz {

inline std::string_view textOf(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

inline const std::filesystem::path& scratch() {
    static const std::filesystem::path folder = [] {
        auto f =
            std::filesystem::temp_directory_path() / ("veskar-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(f);
        return f;
    }();
    return folder;
}

inline std::filesystem::path writeScratch(const std::string& name, std::string_view bytes) {
    auto path = scratch() / name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
}

inline void require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

// Caps the process's address space at what it uses now plus `megabytes`, so a reader that
// grows without bound fails at once (std::bad_alloc ends the run) instead of filling the
// machine. For the corpus run; under AddressSanitizer, whose shadow memory needs a huge
// address space, nothing is capped and libFuzzer's -malloc_limit_mb and -rss_limit_mb do it.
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

// The input cut into pieces at each `separator`.
inline std::vector<std::string_view> piecesOf(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    for (std::size_t start = 0;;) {
        std::size_t end = text.find(separator, start);
        pieces.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) return pieces;
        start = end + 1;
    }
}

} // namespace veskar::fuzz
