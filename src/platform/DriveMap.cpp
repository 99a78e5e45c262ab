/*
 * Translates between Windows drive paths and native folders through 26 letter slots, each holding
 * a root, a type and a mapped flag. assign normalises each root once, so toWindows, walkStopsAt
 * and holdsAnotherDrive can compare roots as plain strings. componentsWithin is the lexical parser
 * shared by toNative and normalWindowsPath; toNative then checks each component on disk and falls
 * back to a caseless scan of the folder. driveMapFromDosdevices builds a map from a Wine prefix in
 * two passes, because whether a drive holds another can only be decided once every root is known.
 */
#include "platform/DriveMap.h"

#include "platform/AsciiCase.h"
#include "platform/DirectoryLister.h"
#include "platform/WindowsName.h"
#include "platform/WineRegistry.h"

#include <system_error>

namespace fs = std::filesystem;

namespace veskar::platform {

namespace {

struct TypeName {
    DriveType type;
    std::string_view word;
};
constexpr TypeName kTypeNames[] = {
    {DriveType::Fixed, "fixed"},   {DriveType::Removable, "removable"}, {DriveType::CdRom, "cdrom"},
    {DriveType::Remote, "remote"}, {DriveType::RamDisk, "ramdisk"},
};

// symlink_status does not follow links, so a dangling link counts as present; any error gives
// false.
bool pathExists(const fs::path& p) {
    std::error_code ec;
    return fs::symlink_status(p, ec).type() != fs::file_type::not_found && !ec;
}

// The entry of `folder` whose name equals `component` without regard to ASCII case.
std::optional<std::string> findCaseless(const fs::path& folder, std::string_view component) {
    std::optional<std::string> found;
    // The listing stops at the first caseless match, so where "a" and "A" both exist, whichever
    // the file system lists first wins; a folder that can't be listed gives nothing.
    listDirectory(folder, false, [&](const DirEntry& entry) {
        if (!asciiEqualNoCase(entry.name, component)) return true;
        found = entry.name;
        return false;
    });
    return found;
}

// A drive root as every lookup compares it: absolute, links of the root itself resolved,
// no "." or ".." and no trailing separator.
fs::path normalRoot(const fs::path& given) {
    std::error_code ec;
    // When absolute fails the given path is kept; weakly_canonical resolves links in the part that
    // exists, and if it fails the path is only normalised lexically.
    fs::path root = fs::absolute(given, ec);
    if (ec) root = given;
    fs::path resolved = fs::weakly_canonical(root, ec);
    root = ec ? root.lexically_normal() : resolved.lexically_normal();
    std::string text = root.native();
    // lexically_normal keeps a trailing separator ("/w/drive_c/" stays so), which is stripped
    // here; the size check leaves "/" itself intact.
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

} // namespace

std::optional<DriveType> parseDriveType(std::string_view word) {
    // The word is matched without regard to case, so "CDROM" gives CdRom; an unknown word gives
    // nothing.
    for (const auto& t : kTypeNames)
        if (asciiEqualNoCase(t.word, word)) return t.type;
    return std::nullopt;
}

std::optional<std::size_t> DriveMap::slotOf(char letter) {
    // 'c' becomes 'C' and slot 2; anything outside A to Z is refused, so m_drives is only ever
    // indexed through a checked slot.
    char up = asciiUpper(letter);
    if (up < 'A' || up > 'Z') return std::nullopt;
    return static_cast<std::size_t>(up - 'A');
}

void DriveMap::assign(char letter, fs::path nativeRoot, DriveType type) {
    auto slot = slotOf(letter);
    if (!slot) return;
    // Assigning a letter again replaces its earlier drive.
    m_drives[*slot] = Drive{normalRoot(nativeRoot), type, true};
}

bool DriveMap::isMapped(char letter) const {
    auto slot = slotOf(letter);
    return slot && m_drives[*slot].mapped;
}

DriveType DriveMap::driveType(char letter) const {
    auto slot = slotOf(letter);
    // An invalid or unmapped letter reports NoRootDir.
    if (!slot || !m_drives[*slot].mapped) return DriveType::NoRootDir;
    return m_drives[*slot].type;
}

std::optional<fs::path> DriveMap::nativeRoot(char letter) const {
    if (!isMapped(letter)) return std::nullopt;
    // isMapped has already proved the letter valid, so the slot can be taken without a check.
    return m_drives[*slotOf(letter)].root;
}

std::optional<std::vector<std::string_view>>
DriveMap::componentsWithin(std::string_view windowsPath) {
    // "C:\a\.\b\..\c" gives ["a", "c"] and "C:" gives an empty list. The views point into
    // windowsPath, so it must outlive them.
    if (windowsPath.size() < 2 || windowsPath[1] != ':') return std::nullopt;
    if (windowsPath.find('\0') != std::string_view::npos) return std::nullopt;
    std::vector<std::string_view> components;
    std::string_view rest = windowsPath.substr(2);
    while (!rest.empty()) {
        std::size_t cut = rest.find_first_of("\\/");
        std::string_view component = rest.substr(0, cut);
        rest = cut == std::string_view::npos ? std::string_view{} : rest.substr(cut + 1);
        if (component.empty() || component == ".") continue;
        if (component == "..") {
            if (components.empty()) return std::nullopt; // it would climb out of the drive
            components.pop_back();
            continue;
        }
        components.push_back(component);
    }
    return components;
}

std::optional<std::string> DriveMap::normalWindowsPath(std::string_view windowsPath) const {
    auto components = componentsWithin(windowsPath);
    // windowsPath[0] exists because componentsWithin accepted only text of two characters or more.
    if (!components || !isMapped(windowsPath[0])) return std::nullopt;
    // Components keep their case; only the letter is raised.
    std::string result{asciiUpper(windowsPath[0]), ':'};
    if (components->empty()) result += '\\';
    for (auto component : *components) {
        result += '\\';
        result += component;
    }
    return result;
}

std::optional<fs::path> DriveMap::toNative(std::string_view windowsPath) const {
    auto components = componentsWithin(windowsPath);
    if (!components) return std::nullopt;
    auto root = nativeRoot(windowsPath[0]);
    if (!root) return std::nullopt;
    fs::path result = *root;
    bool resolving = true; // once a component is missing, the rest cannot exist either
    for (auto component : *components) {
        std::string name = nativeNameOf(component);
        fs::path exact = result / name;
        // After one missing component, the rest are appended without touching the disk: for
        // "C:\new\sub", once "new" isn't found, "sub" is neither tested nor scanned for.
        if (!resolving || pathExists(exact)) {
            result = std::move(exact);
            continue;
        }
        // The caseless scan compares the nativeNameOf spelling, not the Windows one.
        if (auto found = findCaseless(result, name)) {
            result /= *found;
        } else {
            result = std::move(exact);
            resolving = false;
        }
    }
    return result;
}

std::optional<std::string> DriveMap::toWindows(const fs::path& nativePath) const {
    fs::path normal = nativePath.lexically_normal();
    std::optional<std::size_t> best;
    std::size_t bestLength = 0;
    const std::string& p = normal.native();
    for (std::size_t i = 0; i < m_drives.size(); ++i) {
        if (!m_drives[i].mapped) continue;
        const std::string& root = m_drives[i].root.native();
        // A root covers the path only up to a separator, so a root "/data" does not cover
        // "/database"; a root "/" covers every absolute path.
        bool covers = p.compare(0, root.size(), root) == 0 &&
                      (p.size() == root.size() || p[root.size()] == '/' || root == "/");
        // Only a strictly longer root replaces the best one, so among equal roots the lowest
        // letter wins. With Z at "/" and C at "/w/drive_c", "/w/drive_c/x" goes to C.
        if (covers && (!best || root.size() > bestLength)) {
            best = i;
            bestLength = root.size();
        }
    }
    if (!best) return std::nullopt;
    std::string result{static_cast<char>('A' + *best), ':'};
    // Whatever follows the root starts with a separator or, for "/", with a name; empty components
    // are skipped either way.
    std::string_view rest = std::string_view(p).substr(bestLength);
    while (!rest.empty()) {
        std::size_t cut = rest.find('/');
        std::string_view component = rest.substr(0, cut);
        rest = cut == std::string_view::npos ? std::string_view{} : rest.substr(cut + 1);
        if (component.empty()) continue;
        result += '\\';
        result += windowsNameOf(component);
    }
    // Only a path equal to the root is left as "C:", which becomes "C:\".
    if (result.size() == 2) result += '\\';
    return result;
}

bool DriveMap::walkStopsAt(const fs::path& nativeFolder) const {
    const std::string& p = nativeFolder.native();
    // The comparison is exact, so a folder matches only when spelled the way normalRoot spells
    // roots.
    for (const auto& drive : m_drives)
        if (drive.mapped && drive.root.native() == p) return true;
    for (std::string_view pseudo : {"/proc", "/sys", "/dev", "/run"})
        if (p == pseudo) return true;
    return false;
}

bool DriveMap::holdsAnotherDrive(char letter) const {
    auto root = nativeRoot(letter);
    if (!root) return false;
    const std::string& r = root->native();
    for (std::size_t i = 0; i < m_drives.size(); ++i) {
        if (!m_drives[i].mapped || static_cast<char>('A' + i) == asciiUpper(letter)) continue;
        const std::string& other = m_drives[i].root.native();
        // With C at "/w/drive_c" and Z at "/", Z holds another drive and C does not. A root "/"
        // counts only when at least one other drive is mapped.
        if (r == "/" || (other.size() > r.size() && other.compare(0, r.size(), r) == 0 &&
                         other[r.size()] == '/'))
            return true;
    }
    return false;
}

namespace {

// Wine's words for drive types (Software\Wine\Drives).
std::optional<DriveType> wineDriveType(std::string_view word) {
    // An unknown word gives nothing, so the caller falls back to its own choice.
    if (asciiEqualNoCase(word, "hd")) return DriveType::Fixed;
    if (asciiEqualNoCase(word, "floppy")) return DriveType::Removable;
    if (asciiEqualNoCase(word, "network")) return DriveType::Remote;
    if (asciiEqualNoCase(word, "cdrom")) return DriveType::CdRom;
    if (asciiEqualNoCase(word, "ramdisk")) return DriveType::RamDisk;
    return std::nullopt;
}

} // namespace

DriveMap driveMapFromDosdevices(const fs::path& folder) {
    DriveMap map;
    listDirectory(folder, false, [&](const DirEntry& entry) {
        // Only names like "c:" count; other entries and links that can't be read are skipped. A
        // relative target such as "../drive_c" is joined to the folder and canonicalised by
        // assign.
        if (entry.name.size() != 2 || entry.name[1] != ':') return true;
        std::error_code ec;
        fs::path target = fs::read_symlink(folder / entry.name, ec);
        if (ec) return true;
        if (target.is_relative()) target = folder / target;
        map.assign(entry.name[0], target, DriveType::Fixed);
        return true;
    });
    // The prefix's registry says what each drive is. A drive it says nothing of that holds
    // another drive (Wine's "z:" is "/") is left to whole-drive scans of the others: it is
    // taken as remote, so a full scan covers the Windows drives, once each.
    auto types = readPrefixDriveTypes(folder.parent_path());
    // Every query reads the first-pass map, and only the copy gets the final types.
    DriveMap typed = map;
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        auto root = map.nativeRoot(letter);
        if (!root) continue;
        auto named = types.find(letter);
        std::optional<DriveType> type =
            named != types.end() ? wineDriveType(named->second) : std::nullopt;
        // The registry's type wins; without one, a drive holding another becomes Remote and any
        // other drive Fixed.
        if (!type && map.holdsAnotherDrive(letter)) type = DriveType::Remote;
        typed.assign(letter, *root, type.value_or(DriveType::Fixed));
    }
    return typed;
}

} // namespace veskar::platform
