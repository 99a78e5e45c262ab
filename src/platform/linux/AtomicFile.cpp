/*
 * Replaces a file as one step. The content is written to a randomly named hidden temporary in the
 * same folder. The code then checks that this name still leads to the file it wrote and renames it
 * over the target, with optional fsync of the file and the folder. Leftover temporaries can be
 * swept by a name test, and afterTemporaryCreated, when set, is called between creating the
 * temporary and setting its mode.
 */
#include "platform/AtomicFile.h"

#include "platform/DirectoryLister.h"
#include "platform/FdStreams.h"
#include "platform/UniqueFd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace veskar::platform {

std::function<void(int, const std::string&)> afterTemporaryCreated;

// True only when the folder opened and its fsync succeeded; a bare file name syncs the current
// folder.
bool syncFolderOf(const std::filesystem::path& path) {
    std::filesystem::path folder = path.parent_path();
    if (folder.empty()) folder = ".";
    UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return fd.valid() && ::fsync(fd.get()) == 0;
}

namespace {

// The mode the new file gets: the old file's when a regular file is there, else the usual
// 0644 less the umask.
mode_t modeFor(int folderFd, const std::string& name) {
    struct stat old {};
    if (::fstatat(folderFd, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode))
        return old.st_mode & 07777;
    // The umask can only be read by setting it, so it is set to 0 and put back at once.
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0644 & ~mask;
}

std::string randomSuffix() {
    static constexpr char Letters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937_64 random{std::random_device{}()};
    std::string suffix(6, 'x');
    for (char& c : suffix)
        c = Letters[random() % (sizeof Letters - 1)];
    return suffix;
}

// A new temporary "." + name + "." + six characters in the folder, made with O_EXCL.
UniqueFd createTemporary(int folderFd, const std::string& name, std::string& temporary) {
    // Up to 100 names are tried. Only a name clash (EEXIST) leads to another try; any other error
    // returns the invalid descriptor with errno set.
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = "." + name + "." + randomSuffix();
        UniqueFd fd(::openat(folderFd, temporary.c_str(),
                             O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (fd.valid() || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return UniqueFd{};
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

std::filesystem::path temporaryPatternFor(const std::filesystem::path& path) {
    std::filesystem::path folder = path.parent_path();
    if (folder.empty()) folder = ".";
    // "a/log.txt" gives "a/.log.txt.XXXXXX", the same shape that createTemporary makes.
    return folder / ("." + path.filename().string() + ".XXXXXX");
}

bool isTemporaryOf(std::string_view name, std::string_view target) {
    // The eight extra characters are the leading dot, the dot before the suffix and six suffix
    // characters; "up.txt" matches ".up.txt.aB3x9Q". The suffix characters themselves are not
    // checked.
    return name.size() == target.size() + 8 && name.front() == '.' &&
           name.substr(1, target.size()) == target && name[target.size() + 1] == '.';
}

int replaceFileAt(int folderFd, const std::string& name,
                  const std::function<bool(std::ostream&)>& fill) {
    return replaceFileAt(folderFd, name, fill, ReplaceOptions{});
}

int replaceFileAt(int folderFd, const std::string& name,
                  const std::function<bool(std::ostream&)>& fill, const ReplaceOptions& options) {
    std::string temporary;
    UniqueFd fd = createTemporary(folderFd, name, temporary);
    // createTemporary leaves errno set; EIO covers the case where it is zero.
    if (!fd.valid()) return errno ? errno : EIO;
    auto fail = [&](int code) {
        ::unlinkat(folderFd, temporary.c_str(), 0);
        return code ? code : EIO;
    };
    if (afterTemporaryCreated) afterTemporaryCreated(folderFd, temporary);
    // An explicit mode in the options wins; otherwise the old file's mode, or 0644 less the umask,
    // replaces the temporary's 0600.
    if (::fchmod(fd.get(), options.mode ? *options.mode : modeFor(folderFd, name)) != 0)
        return fail(errno);
    FdWriteBuffer buffer(fd.get());
    std::ostream out(&buffer);
    // errno is cleared so that a fill that fails without a system error is reported through fail
    // as EIO, not as a stale code.
    errno = 0;
    bool filled = fill(out);
    out.flush();
    // A write error recorded by the buffer takes precedence over errno.
    if (!filled || !out) return fail(buffer.error() ? buffer.error() : errno);
    if (options.sync && ::fsync(fd.get()) != 0) return fail(errno);
    // Only our own temporary moves into place: a name that leads elsewhere now (someone put a
    // link or another file there) is refused.
    struct stat written {
    }, named{};
    if (::fstat(fd.get(), &written) != 0) return fail(errno);
    if (::fstatat(folderFd, temporary.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        !sameFile(written, named))
        return fail(EEXIST);
    // release() hands the descriptor to close, so UniqueFd does not close it a second time, and a
    // failing close still removes the temporary.
    if (::close(fd.release()) != 0) return fail(errno);
    if (::renameat(folderFd, temporary.c_str(), folderFd, name.c_str()) != 0) return fail(errno);
    // With sync, the folder is also synced so the renamed entry lasts. A failure there is returned
    // even though the file is already in place.
    if (!options.sync) return 0;
    return ::fsync(folderFd) == 0 ? 0 : errno;
}

// The three-argument replaceFileAt runs with default ReplaceOptions. A bare file name resolves
// against the current folder.
int replaceFile(const std::filesystem::path& path, const std::function<bool(std::ostream&)>& fill) {
    std::filesystem::path folder = path.parent_path();
    if (folder.empty()) folder = ".";
    UniqueFd folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folderFd.valid()) return errno;
    return replaceFileAt(folderFd.get(), path.filename().string(), fill);
}

int replaceFile(const std::filesystem::path& path, std::string_view bytes) {
    return replaceFile(path, [&](std::ostream& out) {
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return static_cast<bool>(out);
    });
}

void removeStaleTemporariesAt(int folderFd,
                              const std::function<bool(std::string_view name)>& isTemporary) {
    // The listing gets its own descriptor, so the reader leaves the caller's folderFd untouched.
    UniqueFd listing(::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!listing.valid()) return;
    std::vector<std::string> stale;
    FolderReader reader(listing.get());
    const char* name = nullptr;
    EntryKind kind{};
    // Names are only collected while reading, and removal waits until the listing ends, so the
    // folder does not change under the reader.
    while (reader.next(name, kind))
        if (kind == EntryKind::Regular && isTemporary(name)) stale.emplace_back(name);
    // Unlinking removes the entry itself: a link is never followed.
    for (const auto& entry : stale)
        ::unlinkat(folderFd, entry.c_str(), 0);
}

void removeStaleTemporaries(const std::filesystem::path& folder,
                            const std::function<bool(std::string_view name)>& isTemporary) {
    UniqueFd folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folderFd.valid()) removeStaleTemporariesAt(folderFd.get(), isTemporary);
}

} // namespace veskar::platform
