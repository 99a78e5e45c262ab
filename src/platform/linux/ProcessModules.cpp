/*
 * For each process under a proc-style root, gives the Windows path of its image and of the PE
 * modules it maps. Process ids come from the numeric folder names. Each maps file gives the
 * distinct mapped paths; shared objects are dropped, and only files starting with "MZ" are kept.
 * Each module is named either as a built-in under the Windows folder or through DriveMap. The
 * image comes from the exe link, or, for a loader process, from its drive-letter argument.
 */
#include "platform/ProcessModules.h"

#include "platform/AsciiCase.h"
#include "platform/WindowsName.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <unordered_set>

namespace veskar::platform {

namespace fs = std::filesystem;

namespace {

// O_NONBLOCK keeps the open from waiting on a FIFO. Only a regular file whose first two bytes are
// "MZ" counts.
bool isMzImage(const fs::path& file) {
    int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    char head[2] = {};
    bool mz = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::pread(fd, head, 2, 0) == 2 &&
              head[0] == 'M' && head[1] == 'Z';
    ::close(fd);
    return mz;
}

// An unreadable file gives empty text, which callers treat as a process that is gone.
std::string readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Matched by file name alone, whatever folder it sits in.
bool isWineLoader(const fs::path& exe) {
    std::string name = exe.filename().string();
    return name == "wine" || name == "wine64" || name == "wine-preloader" ||
           name == "wine64-preloader";
}

} // namespace

// Example: ".../wine/x86_64-windows/kernel32.dll" with "C:\windows" gives "C:\windows\system32\"
// plus windowsNameOf("kernel32.dll"); an i386-windows folder maps to syswow64. The grandparent
// folder must be named "wine".
std::optional<std::string> builtinModulePlace(const fs::path& native,
                                              std::string_view windowsFolder) {
    fs::path folder = native.parent_path();
    std::string name = folder.filename().string();
    std::string_view sub;
    if (name == "x86_64-windows")
        sub = "\\system32\\";
    else if (name == "i386-windows")
        sub = "\\syswow64\\";
    else
        return std::nullopt;
    if (folder.parent_path().filename() != "wine") return std::nullopt;
    return std::string(windowsFolder) + std::string(sub) +
           windowsNameOf(native.filename().string());
}

std::vector<std::string> modulesFromMaps(std::string_view mapsText, const DriveMap& drives,
                                         std::string_view windowsFolder) {
    std::vector<std::string> modules;
    for (const fs::path& file : mappedFilesOf(mapsText)) {
        std::string path = file.string();
        // ".so" and versioned ".so.N" files are skipped before any file is opened.
        if (path.ends_with(".so") || path.find(".so.") != std::string::npos) continue;
        if (!isMzImage(path)) continue;
        auto windows = builtinModulePlace(path, windowsFolder);
        // Files that are neither built-ins nor on a drive are dropped.
        if (!windows) windows = drives.toWindows(path);
        if (windows) modules.push_back(*windows);
    }
    return modules;
}

// Keeps paths in the order they are first seen, each only once.
std::vector<fs::path> mappedFilesOf(std::string_view mapsText) {
    std::vector<fs::path> files;
    std::unordered_set<std::string> seen;
    std::istringstream in{std::string(mapsText)};
    for (std::string line; std::getline(in, line);) {
        // address perms offset dev inode path: the path starts at the sixth field
        std::istringstream fields(line);
        std::string address, perms, offset, dev, inode;
        // Lines with fewer than five fields are skipped.
        if (!(fields >> address >> perms >> offset >> dev >> inode)) continue;
        std::string path;
        std::getline(fields >> std::ws, path);
        // Anonymous mappings, bracketed entries like "[heap]" and deleted files are skipped.
        if (path.empty() || path[0] != '/' || path.ends_with(" (deleted)")) continue;
        // The maps file writes a newline in a path as "\012"; each is turned back into one.
        for (std::size_t at; (at = path.find("\\012")) != std::string::npos;)
            path.replace(at, 4, "\n");
        if (seen.insert(path).second) files.emplace_back(std::move(path));
    }
    return files;
}

// Names of at most nine digits keep stoi from overflowing. The ids are returned sorted in
// ascending order.
std::vector<int> processIds(const fs::path& procRoot) {
    std::vector<int> ids;
    std::error_code ec;
    // An iteration error ends the list instead of throwing.
    for (fs::directory_iterator it(procRoot, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name.empty() || name.size() > 9 || !std::all_of(name.begin(), name.end(), ::isdigit))
            continue;
        ids.push_back(std::stoi(name));
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

std::vector<fs::path> mappedFilesOfProcess(const fs::path& procRoot, int pid) {
    return mappedFilesOf(readAll(procRoot / std::to_string(pid) / "maps"));
}

bool mayReadAllProcesses() {
    return ::geteuid() == 0;
}

// For a loader, the first argument shaped like "X:\" or "X:/" is taken. Arguments named like the
// loader are passed over, and any other argument ends the search: {"wine", "--x", "C:\a.exe"}
// gives empty. Other processes have their exe mapped through the drives, giving empty off any
// drive.
std::string imageOf(const std::vector<std::string>& argv, const fs::path& exe,
                    const DriveMap& drives) {
    if (isWineLoader(exe)) {
        for (const auto& arg : argv) {
            if (arg.size() >= 3 && arg[1] == ':' && (arg[2] == '\\' || arg[2] == '/'))
                return arg; // the Windows program the loader runs
            if (fs::path(arg).filename() != exe.filename() && !isWineLoader(fs::path(arg))) break;
        }
        return {};
    }
    return drives.toWindows(exe).value_or("");
}

std::vector<ProcessModules> listProcessModules(const fs::path& procRoot, const DriveMap& drives,
                                               std::string_view windowsFolder) {
    std::vector<ProcessModules> processes;
    for (int pid : processIds(procRoot)) {
        fs::path folder = procRoot / std::to_string(pid);
        std::string maps = readAll(folder / "maps");
        if (maps.empty()) continue; // gone, or not ours to read
        std::vector<std::string> argv;
        std::string cmdline = readAll(folder / "cmdline");
        // The arguments are separated by NUL, and a trailing NUL adds no empty one: "a\0b\0" gives
        // {"a", "b"}.
        for (std::size_t start = 0; start < cmdline.size();) {
            std::size_t end = cmdline.find('\0', start);
            if (end == std::string::npos) end = cmdline.size();
            argv.push_back(cmdline.substr(start, end - start));
            start = end + 1;
        }
        std::error_code linkError;
        fs::path exe = fs::read_symlink(folder / "exe", linkError);
        ProcessModules p;
        p.pid = pid;
        p.image = imageOf(argv, exe, drives);
        p.modules = modulesFromMaps(maps, drives, windowsFolder);
        processes.push_back(std::move(p));
    }
    return processes;
}

} // namespace veskar::platform
