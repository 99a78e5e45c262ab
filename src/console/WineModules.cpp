/*
 * Recognises Windows modules that are exact copies of files Wine installs. wineModuleFolders
 * collects the module folders that exist, from a configured list or a fixed set of install roots.
 * isWineInstalledCopy compares a file byte for byte with the same-named file in each folder,
 * reading both through descriptors that Fd closes at scope end.
 */
#include "console/WineModules.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

namespace veskar::console {

namespace fs = std::filesystem;

namespace {

// Each root is tried with both architecture folders, so up to 22 folders can be found.
constexpr std::array<std::string_view, 11> WineRoots = {"/usr/lib/x86_64-linux-gnu/wine",
                                                        "/usr/lib/i386-linux-gnu/wine",
                                                        "/usr/lib/wine",
                                                        "/usr/lib64/wine",
                                                        "/usr/lib32/wine",
                                                        "/opt/wine-stable/lib64/wine",
                                                        "/opt/wine-stable/lib/wine",
                                                        "/opt/wine-devel/lib64/wine",
                                                        "/opt/wine-devel/lib/wine",
                                                        "/opt/wine-staging/lib64/wine",
                                                        "/opt/wine-staging/lib/wine"};

// Closes a descriptor when the scope ends.
struct Fd {
    int fd;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

bool openRegular(const fs::path& file, Fd& fd, struct stat& st) {
    // O_NOFOLLOW refuses a symlink as the last component and O_NONBLOCK keeps a FIFO from blocking
    // the open; fstat then rejects anything that is not a regular file.
    fd.fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    return fd.fd >= 0 && ::fstat(fd.fd, &st) == 0 && S_ISREG(st.st_mode);
}

bool sameBytes(const fs::path& a, const fs::path& b) {
    Fd fa{-1}, fb{-1};
    struct stat sa {
    }, sb{};
    // Files of unequal size differ, so no byte is read for them.
    if (!openRegular(a, fa, sa) || !openRegular(b, fb, sb) || sa.st_size != sb.st_size)
        return false;
    std::array<char, 65536> ba{}, bb{};
    for (;;) {
        // Each chunk of `a` is matched by reading exactly as many bytes of `b`, looping over short
        // reads; if `b` ends first the files differ.
        ssize_t na = ::read(fa.fd, ba.data(), ba.size());
        if (na < 0) return false;
        ssize_t got = 0;
        while (got < na) { // the same count from the other file
            ssize_t nb = ::read(fb.fd, bb.data() + got, static_cast<std::size_t>(na - got));
            if (nb <= 0) return false;
            got += nb;
        }
        // `a` is at its end: the files are equal only if `b` has no byte left either.
        if (na == 0) {
            char extra;
            return ::read(fb.fd, &extra, 1) == 0;
        }
        if (std::memcmp(ba.data(), bb.data(), static_cast<std::size_t>(na)) != 0) return false;
    }
}

std::string lowerAscii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return text;
}

} // namespace

std::vector<fs::path> wineModuleFolders(std::string_view configured) {
    std::vector<fs::path> folders;
    std::error_code ec;
    if (!configured.empty()) {
        // Splits on ":": "/a::rel:/b" yields "/a", "", "rel" and "/b"; the empty and relative
        // pieces are dropped, as is any folder that does not exist.
        for (std::size_t start = 0; start <= configured.size();) {
            std::size_t end = std::min(configured.find(':', start), configured.size());
            fs::path folder(configured.substr(start, end - start));
            if (folder.is_absolute() && fs::is_directory(folder, ec)) folders.push_back(folder);
            start = end + 1;
        }
        return folders;
    }
    for (auto root : WineRoots)
        for (const char* arch : {"x86_64-windows", "i386-windows"})
            if (fs::path folder = fs::path(root) / arch; fs::is_directory(folder, ec))
                folders.push_back(folder);
    return folders;
}

bool isWineInstalledCopy(const fs::path& native, const std::vector<fs::path>& moduleFolders) {
    std::string name = native.filename().string();
    if (name.empty()) return false;
    // Both the exact name and its ASCII lower case are tried, so "KERNEL32.DLL" is also compared
    // with "kernel32.dll".
    for (const auto& folder : moduleFolders)
        for (const std::string& candidate : {name, lowerAscii(name)})
            if (sameBytes(native, folder / candidate)) return true;
    return false;
}

} // namespace veskar::console
