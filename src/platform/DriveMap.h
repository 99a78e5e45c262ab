#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veskar::platform {

// The kinds of drive a letter can stand for, numbered as the system reports them.
enum class DriveType {
    Unknown = 0,
    NoRootDir = 1,
    Removable = 2,
    Fixed = 3,
    Remote = 4,
    CdRom = 5,
    RamDisk = 6,
};

std::optional<DriveType> parseDriveType(std::string_view word);

// Maps drive letters to native folders so that every path the product stores keeps its
// Windows form ("C:\Windows\x.dll") while the files live in ordinary Linux folders.
class DriveMap {
public:
    void assign(char letter, std::filesystem::path nativeRoot, DriveType type = DriveType::Fixed);

    bool isMapped(char letter) const;
    DriveType driveType(char letter) const;
    std::optional<std::filesystem::path> nativeRoot(char letter) const;

    // "C:\Dir\File" to a native path. "\" and "/" both separate components; empty and "."
    // components are dropped and ".." goes up one, lexically. Each component is taken as it
    // is when it exists, else the first entry of the folder that matches it without regard
    // to ASCII case, else as it is (a path that does not exist yet). Nothing when the drive
    // is not mapped, the text does not start with a letter and a colon (UNC and device
    // paths), holds a NUL, or would climb above the drive's root: such a path is refused,
    // never clamped.
    std::optional<std::filesystem::path> toNative(std::string_view windowsPath) const;

    // A native absolute path to its Windows form; the drive whose root is the longest
    // prefix of the path wins. A drive root gives "C:\". Nothing when no drive covers it.
    // Each name is carried by `windowsNameOf`, so `toNative` leads back to the same file.
    std::optional<std::string> toWindows(const std::filesystem::path& nativePath) const;

    // The one spelling of a path on a mapped drive: upper-case letter, "\" separators, no
    // empty, "." or ".." components ("c:/windows/." gives "C:\windows"; "C:" gives "C:\").
    // Nothing where `toNative` refuses the path.
    std::optional<std::string> normalWindowsPath(std::string_view windowsPath) const;

    // True for a folder a walk must not enter: the root of a mapped drive (it is walked as
    // that drive, so nothing is reported twice) or a pseudo file system of the kernel.
    bool walkStopsAt(const std::filesystem::path& nativeFolder) const;
    // True when the drive's root is "/" or holds the root of another mapped drive.
    bool holdsAnotherDrive(char letter) const;

private:
    struct Drive {
        std::filesystem::path root;
        DriveType type = DriveType::NoRootDir;
        bool mapped = false;
    };
    static std::optional<std::size_t> slotOf(char letter);
    // The components below the drive root, lexically resolved; nothing when refused.
    static std::optional<std::vector<std::string_view>> componentsWithin(std::string_view path);
    std::array<Drive, 26> m_drives{};
};

// The drives of a Wine prefix: each "x:" link in its dosdevices folder, with the type the
// prefix's registry gives it; without one a drive is fixed, unless it holds another drive
// (Wine's "z:" -> "/"), which is remote so that a full scan stays on the Windows drives. An
// empty map when the folder does not exist.
DriveMap driveMapFromDosdevices(const std::filesystem::path& dosdevicesFolder);

// The current user's Wine prefix ($WINEPREFIX, else ~/.wine) dosdevices folder.
std::filesystem::path defaultDosdevicesFolder();

} // namespace veskar::platform
