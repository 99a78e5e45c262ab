/*
 * Builds quoted ExecStart= words and command lines, and writes unit files into the user's systemd
 * unit folder. That folder is chosen from XDG_CONFIG_HOME or HOME and created when missing, and
 * then the file is written atomically.
 */
#include "common/SystemdUnit.h"

#include "common/TextFile.h"

#include <cerrno>
#include <cstdlib>

namespace veskar {

namespace fs = std::filesystem;

std::string systemdWord(const std::string& word) {
    std::string quoted = "\"";
    for (char c : word) {
        if (c == '\\' || c == '"') quoted += '\\';
        // A "%" is doubled, since systemd reads "%%" as a literal percent; a backslash or a double
        // quote gets a backslash before it.
        if (c == '%') quoted += '%';
        quoted += c;
    }
    return quoted + "\"";
}

std::string systemdCommand(const std::vector<std::string>& argv) {
    std::string line;
    for (const auto& word : argv)
        line += (line.empty() ? "" : " ") + systemdWord(word);
    return line;
}

Result<fs::path> userUnitFolder() {
    // A value that is empty or does not start with "/" is passed over, so the lookup falls back to
    // HOME.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config == '/')
        return fs::path(config) / "systemd/user";
    if (const char* home = std::getenv("HOME"); home && *home == '/')
        return fs::path(home) / ".config/systemd/user";
    return Error{ENOENT, "neither XDG_CONFIG_HOME nor HOME names a folder"};
}

Result<fs::path> writeUserUnit(const std::string& name, const std::string& text) {
    auto folder = userUnitFolder();
    if (!folder) return folder.error();
    std::error_code ec;
    fs::create_directories(*folder, ec);
    if (ec) return Error{ec.value(), folder->string() + ": " + ec.message()};
    fs::path file = *folder / name;
    if (auto r = writeFileAtomic(file, text); !r) return r.error();
    return file;
}

} // namespace veskar
