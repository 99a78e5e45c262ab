#include "platform/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string>

namespace veskar::platform {

bool syncFolderOf(const std::filesystem::path& path) {
    std::filesystem::path folder = path.parent_path();
    if (folder.empty()) folder = ".";
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

namespace {

mode_t modeFor(const std::filesystem::path& path) {
    struct stat old {};
    if (::stat(path.c_str(), &old) == 0) return old.st_mode & 07777;
    mode_t mask = ::umask(0); // a new file gets the usual 0644 less the umask
    ::umask(mask);
    return 0644 & ~mask;
}

} // namespace

std::filesystem::path temporaryPatternFor(const std::filesystem::path& path) {
    std::filesystem::path folder = path.parent_path();
    if (folder.empty()) folder = ".";
    return folder / ("." + path.filename().string() + ".XXXXXX");
}

bool isTemporaryOf(std::string_view name, std::string_view target) {
    return name.size() == target.size() + 8 && name.front() == '.' &&
           name.substr(1, target.size()) == target && name[target.size() + 1] == '.';
}

int replaceFile(const std::filesystem::path& path, const std::function<bool(std::ostream&)>& fill) {
    std::string pattern = temporaryPatternFor(path).string();
    int fd = ::mkstemp(pattern.data());
    if (fd < 0) return errno;
    auto fail = [&](int code) {
        if (fd >= 0) ::close(fd);
        ::unlink(pattern.c_str());
        return code ? code : EIO;
    };
    ::fchmod(fd, modeFor(path));
    {
        errno = 0;
        std::ofstream out(pattern, std::ios::binary | std::ios::trunc);
        bool filled = out && fill(out);
        out.flush();
        if (!filled || !out) return fail(errno);
    }
    if (::fsync(fd) != 0) return fail(errno);
    int closed = ::close(fd);
    fd = -1;
    if (closed != 0 || ::rename(pattern.c_str(), path.c_str()) != 0) return fail(errno);
    if (!syncFolderOf(path)) return errno ? errno : EIO;
    return 0;
}

int replaceFile(const std::filesystem::path& path, std::string_view bytes) {
    return replaceFile(path, [&](std::ostream& out) {
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return static_cast<bool>(out);
    });
}

void removeStaleTemporaries(const std::filesystem::path& folder,
                            const std::function<bool(std::string_view name)>& isTemporary) {
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (isTemporary(name) && it->is_regular_file(ec)) std::filesystem::remove(it->path(), ec);
    }
}

} // namespace veskar::platform
