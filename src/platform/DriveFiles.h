#pragma once

#include "platform/DriveMap.h"
#include "platform/UniqueFd.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace veskar::platform {

// What identifies the file a scan examined: a file put in its place later (by another
// program, or by whoever owns the folder) differs in at least one of these.
struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0;
    bool operator==(const FileStamp&) const = default;
};

// The stamp of an open file; nothing when fstat fails.
std::optional<FileStamp> stampOfOpenFile(int fd);

// Why a path could not be resolved on its drive.
enum class PlaceError {
    None,
    NotOnDrive, // no mapped drive, or not a drive path
    Link,       // a component is a symbolic link
    NotFolder,  // a middle component is not a folder
    Missing,    // a middle component does not exist
    System,     // the system refused (errno tells)
};

// A file's place on a drive: its folder, opened without following any link and never
// leaving the drive, and the file's native name in that folder (which may not exist yet).
struct FilePlace {
    UniqueFd folder;
    std::string name;
};

struct PlaceFailure {
    PlaceError kind = PlaceError::None;
    int code = 0; // errno of the failure
};

// Whether a whole path is first tried with openat2 (where the kernel has it); the folder by
// folder way alone is what kernels without it get (tests switch it off to run both).
extern bool resolveWithOpenat2;

// Resolves Windows paths from the drive's root, folder by folder, the way the file actions
// need it: no symbolic link is followed anywhere (the drive's configured root itself
// excepted), nothing outside the drive is reached, and every action is then made relative
// to the descriptor of the folder that holds the file. A component is matched exactly,
// else without regard to ASCII case, as DriveMap::toNative matches it.
class DriveFiles {
public:
    explicit DriveFiles(const DriveMap& drives) : m_drives(drives) {}

    // The folder that holds `windowsPath` and the file's name there. The folder must exist;
    // the file need not.
    std::optional<FilePlace> placeOf(std::string_view windowsPath,
                                     PlaceFailure* why = nullptr) const;
    // The folder `windowsPath` itself (O_RDONLY | O_DIRECTORY), created folder by folder when
    // `create` is set.
    UniqueFd openFolder(std::string_view windowsPath, bool create = false,
                        PlaceFailure* why = nullptr) const;
    // The regular file at `windowsPath`, opened for reading; -1 (errno set) when it is no
    // regular file, a link, or not reachable without following one.
    UniqueFd openRegular(std::string_view windowsPath) const;

private:
    const DriveMap& m_drives;
};

// Opens `name` in `folderFd` for reading: no link followed, no FIFO waited on; only a regular
// file is kept open (-1 and errno otherwise).
UniqueFd openRegularAt(int folderFd, const std::string& name);
// The stamp of `name` in `folderFd` without following a link; nothing when it does not exist.
std::optional<FileStamp> stampAt(int folderFd, const std::string& name, bool* regular = nullptr);

// The Windows path of where a native path really leads, every link resolved; nothing when
// that is on no mapped drive.
std::optional<std::string> realWindowsPathOfNative(const DriveMap& drives,
                                                   const std::filesystem::path& native);
// The same for a Windows path; nothing also when its real place is on another drive than the
// path's own (a link that leads out of the drive).
std::optional<std::string> realWindowsPath(const DriveMap& drives, std::string_view windowsPath);

// Text for a place failure, naming the Windows path.
std::string placeFailureText(const PlaceFailure& failure, std::string_view windowsPath);

} // namespace veskar::platform
