#include "common/TextFile.h"

#include "platform/Gb18030.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

namespace veskar {

namespace {

// Closes a descriptor when the scope ends.
class Fd {
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd() {
        if (m_fd >= 0) ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    int release() {
        int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

std::string joinAnsi(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& line : lines) {
        out += utf8ToAnsi(line);
        out += "\r\n";
    }
    return out;
}

} // namespace

Error errorFromErrno(int code, const std::filesystem::path& path) {
    return Error{code, std::string(std::strerror(code)) + ": " + path.string()};
}

std::vector<std::string> splitLines(std::string_view text) {
    std::vector<std::string> lines;
    forEachLine(text, [&](std::string_view line) { lines.emplace_back(line); });
    return lines;
}

Result<std::string> readFileBytes(const std::filesystem::path& path) {
    // O_NONBLOCK: a FIFO in a file's place must not hang the open; only regular files are read.
    Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) return errorFromErrno(errno, path);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return errorFromErrno(errno, path);
    if (S_ISDIR(st.st_mode)) return errorFromErrno(EISDIR, path);
    if (!S_ISREG(st.st_mode)) return errorFromErrno(EINVAL, path);
    std::string data;
    data.reserve(static_cast<size_t>(st.st_size));
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errorFromErrno(errno, path);
        }
        if (n == 0) break;
        data.append(buffer, static_cast<size_t>(n));
    }
    return data;
}

Result<std::vector<std::string>> readRawLines(const std::filesystem::path& path) {
    auto bytes = readFileBytes(path);
    if (!bytes) return bytes.error();
    return splitLines(*bytes);
}

Result<std::vector<std::string>> readAnsiLines(const std::filesystem::path& path) {
    auto bytes = readFileBytes(path);
    if (!bytes) return bytes.error();
    // GB18030 never uses CR or LF inside a character, so the whole file converts at once.
    return splitLines(ansiToUtf8(*bytes));
}

std::filesystem::path temporaryPatternFor(const std::filesystem::path& path) {
    std::filesystem::path folder = path.parent_path();
    if (folder.empty()) folder = ".";
    return folder / ("." + path.filename().string() + ".XXXXXX");
}

bool isTemporaryOf(std::string_view name, std::string_view target) {
    return name.size() == target.size() + 8 && name.front() == '.' &&
           name.substr(1, target.size()) == target && name[target.size() + 1] == '.';
}

bool syncFolderOf(const std::filesystem::path& path) {
    std::filesystem::path folder = path.parent_path();
    if (folder.empty()) folder = ".";
    Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return fd.get() >= 0 && ::fsync(fd.get()) == 0;
}

Result<void> writeFileAtomicWith(const std::filesystem::path& path,
                                 const std::function<bool(std::ostream&)>& fill) {
    std::string pattern = temporaryPatternFor(path).string();
    Fd fd(::mkstemp(pattern.data()));
    if (fd.get() < 0) return errorFromErrno(errno, path);
    auto fail = [&](int code) {
        ::unlink(pattern.c_str());
        return errorFromErrno(code ? code : EIO, path);
    };
    // Keep the old file's permission bits; a new file gets the usual 0644 less the umask.
    struct stat old {};
    mode_t mode = 0644;
    if (::stat(path.c_str(), &old) == 0) {
        mode = old.st_mode & 07777;
    } else {
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode &= ~mask;
    }
    ::fchmod(fd.get(), mode);
    {
        errno = 0;
        std::ofstream out(pattern, std::ios::binary | std::ios::trunc);
        bool filled = out && fill(out);
        out.flush();
        if (!filled || !out) return fail(errno);
    }
    if (::fsync(fd.get()) != 0) return fail(errno);
    if (::close(fd.release()) != 0 || ::rename(pattern.c_str(), path.c_str()) != 0)
        return fail(errno);
    if (!syncFolderOf(path)) return errorFromErrno(errno ? errno : EIO, path);
    return {};
}

Result<void> writeFileAtomic(const std::filesystem::path& path, std::string_view bytes) {
    return writeFileAtomicWith(path, [&](std::ostream& out) {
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

Result<void> writeAnsiLines(const std::filesystem::path& path,
                            const std::vector<std::string>& lines) {
    return writeFileAtomic(path, joinAnsi(lines));
}

Result<void> appendAnsiLines(const std::filesystem::path& path,
                             const std::vector<std::string>& lines) {
    Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
    if (fd.get() < 0) return errorFromErrno(errno, path);
    if (!writeAll(fd.get(), joinAnsi(lines))) return errorFromErrno(errno, path);
    return {};
}

} // namespace veskar
