/*
 * Reads and writes the product's text files. Reading takes a whole regular file's bytes and splits
 * them into lines, converting from GB18030 to UTF-8 where asked. Writing converts lines back, ends
 * each with CR LF, and either replaces the file through platform::replaceFile or appends to it.
 * Failures come back as Error values carrying the errno code and the path.
 */
#include "common/TextFile.h"
#include "platform/UniqueFd.h"

#include "platform/AtomicFile.h"
#include "platform/Gb18030.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace veskar {

namespace {

// Every line, the last included, gets CR LF, so the lines "a" and "b" give "a\r\nb\r\n".
std::string joinAnsi(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& line : lines) {
        out += utf8ToAnsi(line);
        out += "\r\n";
    }
    return out;
}

} // namespace

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            // A write cut short by a signal is retried; a partial write just moves past the bytes
            // already taken.
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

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
    platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) return errorFromErrno(errno, path);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return errorFromErrno(errno, path);
    // A folder gets EISDIR and any other non-regular file (FIFO, device, socket) gets EINVAL,
    // before a read could block or never end.
    if (S_ISDIR(st.st_mode)) return errorFromErrno(EISDIR, path);
    if (!S_ISREG(st.st_mode)) return errorFromErrno(EINVAL, path);
    std::string data;
    // st_size only sizes the reservation; the loop reads until read returns 0, so a file that
    // grows meanwhile is still read to its end.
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

Result<void> writeFileAtomicWith(const std::filesystem::path& path,
                                 const std::function<bool(std::ostream&)>& fill) {
    if (int code = platform::replaceFile(path, fill)) return errorFromErrno(code, path);
    return {};
}

Result<void> writeFileAtomic(const std::filesystem::path& path, std::string_view bytes) {
    if (int code = platform::replaceFile(path, bytes)) return errorFromErrno(code, path);
    return {};
}

Result<void> writeAnsiLines(const std::filesystem::path& path,
                            const std::vector<std::string>& lines) {
    return writeFileAtomic(path, joinAnsi(lines));
}

Result<void> appendAnsiLines(const std::filesystem::path& path,
                             const std::vector<std::string>& lines) {
    // O_APPEND puts each write at the current end of the file; a new file gets mode 0644, reduced
    // by the umask.
    platform::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
    if (fd.get() < 0) return errorFromErrno(errno, path);
    // Unlike writeAnsiLines this is not atomic: a failure part way leaves the bytes already
    // written in the file.
    if (!writeAll(fd.get(), joinAnsi(lines))) return errorFromErrno(errno, path);
    return {};
}

std::string openErrorMessage(const std::filesystem::path& path, const Error& error) {
    // Only error.code is used, turned into the system's text by strerror; the Error's own message
    // is not shown.
    return "Cannot open file \"" + path.string() + "\". " + std::strerror(error.code);
}

} // namespace veskar
