#include "platform/DriveFiles.h"

#include "platform/AsciiCase.h"
#include "platform/DirectoryLister.h"
#include "platform/WindowsName.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace veskar::platform {

bool resolveWithOpenat2 = true;

namespace {

FileStamp stampFrom(const struct stat& st) {
    return FileStamp{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                     static_cast<std::int64_t>(st.st_size),
                     static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 +
                         st.st_mtim.tv_nsec};
}

// The components of a path on a mapped drive, native names, "." and ".." already resolved
// lexically (a path that climbs out of its drive is refused there).
std::optional<std::vector<std::string>> nativeComponents(const DriveMap& drives,
                                                         std::string_view windowsPath) {
    auto normal = drives.normalWindowsPath(windowsPath);
    if (!normal) return std::nullopt;
    std::vector<std::string> components;
    std::string_view rest = std::string_view(*normal).substr(3); // after "C:\"
    while (!rest.empty()) {
        std::size_t cut = rest.find('\\');
        components.push_back(nativeNameOf(rest.substr(0, cut)));
        rest = cut == std::string_view::npos ? std::string_view{} : rest.substr(cut + 1);
    }
    return components;
}

// The entry of the folder whose name equals `name` without regard to ASCII case.
std::optional<std::string> findCaseless(int folderFd, const std::string& name) {
    UniqueFd listing(::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!listing.valid()) return std::nullopt;
    FolderReader reader(listing.get());
    const char* entry = nullptr;
    EntryKind kind{};
    while (reader.next(entry, kind))
        if (asciiEqualNoCase(entry, name)) return std::string(entry);
    return std::nullopt;
}

// The name the folder really has for `name`: itself when it exists, else the entry that
// matches without regard to case, else `name` (nothing there yet).
std::string spelledAsInFolder(int folderFd, const std::string& name) {
    struct stat st {};
    if (::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT)
        return name;
    return findCaseless(folderFd, name).value_or(name);
}

// One step down: the subfolder `name` of `folderFd`, never through a link.
UniqueFd stepInto(int folderFd, const std::string& given, bool create, PlaceFailure& why) {
    std::string name = spelledAsInFolder(folderFd, given);
    struct stat st {};
    if (::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT || !create) {
            why = {errno == ENOENT ? PlaceError::Missing : PlaceError::System, errno};
            return UniqueFd{};
        }
        if (::mkdirat(folderFd, name.c_str(), 0755) != 0 && errno != EEXIST) {
            why = {PlaceError::System, errno};
            return UniqueFd{};
        }
    } else if (S_ISLNK(st.st_mode)) {
        why = {PlaceError::Link, ELOOP};
        return UniqueFd{};
    } else if (!S_ISDIR(st.st_mode)) {
        why = {PlaceError::NotFolder, ENOTDIR};
        return UniqueFd{};
    }
    // O_NOFOLLOW with O_DIRECTORY: a link put in the folder's place since the check fails.
    UniqueFd next(
        ::openat(folderFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next.valid()) {
        int code = errno;
        bool link =
            code == ELOOP ||
            (code == ENOTDIR && ::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
             S_ISLNK(st.st_mode));
        why = {link ? PlaceError::Link : PlaceError::System, link ? ELOOP : code};
    }
    return next;
}

// The whole way at once where the kernel offers it: exact names only, no link, nothing
// above the root. Nothing when a name may differ in case (the slow way then decides).
std::optional<UniqueFd> openBeneath(int rootFd, const std::vector<std::string>& components,
                                    std::size_t count, PlaceFailure& why) {
    if (count == 0 || !resolveWithOpenat2) return std::nullopt;
    std::string relative;
    for (std::size_t i = 0; i < count; ++i) {
        if (i) relative += '/';
        relative += components[i];
    }
    open_how how{};
    how.flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    long fd = ::syscall(SYS_openat2, rootFd, relative.c_str(), &how, sizeof how);
    if (fd >= 0) return UniqueFd(static_cast<int>(fd));
    if (errno == ELOOP) {
        why = {PlaceError::Link, ELOOP};
        return UniqueFd{};
    }
    return std::nullopt; // ENOSYS, a name of another case, a missing folder: step by step
}

} // namespace

std::optional<FileStamp> stampOfOpenFile(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return std::nullopt;
    return stampFrom(st);
}

std::optional<FileStamp> stampAt(int folderFd, const std::string& name, bool* regular) {
    struct stat st {};
    if (::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
    if (regular) *regular = S_ISREG(st.st_mode);
    return stampFrom(st);
}

UniqueFd openRegularAt(int folderFd, const std::string& name) {
    UniqueFd fd(::openat(folderFd, name.c_str(),
                         O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.valid()) return fd;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return UniqueFd{};
    if (!S_ISREG(st.st_mode)) {
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return UniqueFd{};
    }
    // Read as usual from here on: the open only had to not wait on a FIFO.
    ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
    return fd;
}

UniqueFd DriveFiles::openFolder(std::string_view windowsPath, bool create,
                                PlaceFailure* why) const {
    PlaceFailure failure;
    auto components = nativeComponents(m_drives, windowsPath);
    auto root = components ? m_drives.nativeRoot(windowsPath[0]) : std::nullopt;
    if (!root) {
        if (why) *why = {PlaceError::NotOnDrive, ENOENT};
        return UniqueFd{};
    }
    // The drive's root is what product.ini or the prefix names: the one place a link counts.
    UniqueFd folder(::open(root->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.valid()) {
        if (why) *why = {PlaceError::System, errno};
        return folder;
    }
    if (auto whole = openBeneath(folder.get(), *components, components->size(), failure)) {
        if (!whole->valid() && why) *why = failure;
        return std::move(*whole);
    }
    for (const auto& name : *components) {
        folder = stepInto(folder.get(), name, create, failure);
        if (!folder.valid()) {
            if (why) *why = failure;
            return folder;
        }
    }
    return folder;
}

std::optional<FilePlace> DriveFiles::placeOf(std::string_view windowsPath,
                                             PlaceFailure* why) const {
    auto components = nativeComponents(m_drives, windowsPath);
    if (!components || components->empty()) {
        if (why) *why = {PlaceError::NotOnDrive, ENOENT};
        return std::nullopt;
    }
    std::string last = components->back();
    std::string parent = *m_drives.normalWindowsPath(windowsPath);
    parent.resize(parent.rfind('\\'));
    UniqueFd folder = openFolder(parent, false, why);
    if (!folder.valid()) return std::nullopt;
    std::string name = spelledAsInFolder(folder.get(), last);
    return FilePlace{std::move(folder), std::move(name)};
}

UniqueFd DriveFiles::openRegular(std::string_view windowsPath) const {
    PlaceFailure why;
    auto place = placeOf(windowsPath, &why);
    if (!place) {
        errno = why.code ? why.code : ENOENT;
        return UniqueFd{};
    }
    return openRegularAt(place->folder.get(), place->name);
}

std::optional<std::string> realWindowsPathOfNative(const DriveMap& drives,
                                                   const std::filesystem::path& native) {
    std::error_code ec;
    std::filesystem::path real = std::filesystem::weakly_canonical(native, ec);
    if (ec) return std::nullopt;
    return drives.toWindows(real);
}

std::optional<std::string> realWindowsPath(const DriveMap& drives, std::string_view windowsPath) {
    auto native = drives.toNative(windowsPath);
    if (!native) return std::nullopt;
    auto real = realWindowsPathOfNative(drives, *native);
    if (!real || asciiUpper((*real)[0]) != asciiUpper(windowsPath[0])) return std::nullopt;
    return real;
}

std::string placeFailureText(const PlaceFailure& failure, std::string_view windowsPath) {
    std::string path(windowsPath);
    switch (failure.kind) {
    case PlaceError::NotOnDrive:
        return path + "（路径不在任何驱动器之内）";
    case PlaceError::Link:
        return path + "（路径经过链接，没有处理）";
    case PlaceError::NotFolder:
        return path + "（路径中的文件夹已不是文件夹）";
    case PlaceError::Missing:
        return path + "（文件夹已不存在）";
    case PlaceError::None:
    case PlaceError::System:
        break;
    }
    return path + "（" + std::strerror(failure.code) + "）";
}

} // namespace veskar::platform
