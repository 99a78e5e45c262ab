/*
 * Starts programs and desktop actions with posix_spawnp, which looks the first argument up in PATH
 * and passes on this process's environment. Launches that don't wait are reaped by a detached
 * thread. File-manager requests go over the session D-Bus through dbus-send, and their result is
 * that command's exit status.
 */
#include "platform/Launcher.h"

#include "platform/PercentEncoding.h"

#include <spawn.h>
#include <sys/wait.h>

#include <string_view>
#include <thread>

extern char** environ;

namespace veskar::platform {

namespace {

// Spawns the program. Without `wait`, a detached thread reaps it when it ends, so no zombie
// stays behind and no other child's status is taken.
bool spawn(const std::vector<std::string>& argv, bool wait) {
    // The pointers point into argv's strings, which outlive the spawn.
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    // False here only when posix_spawnp reports that the program couldn't be started.
    if (::posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return false;
    if (!wait) {
        std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
        return true;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // True only on a normal exit with status 0; a child ended by a signal gives false.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string fileUrl(const std::filesystem::path& file) {
    // Slashes stay as they are; the rest of the path goes through percentEncode.
    return "file://" + percentEncode(file.string(), "/");
}

} // namespace

bool DesktopLauncher::startProgram(const std::filesystem::path& program,
                                   const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{program.string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return spawn(argv, false);
}

bool DesktopLauncher::openUrl(const std::string& url) {
    return spawn({"xdg-open", url}, false);
}

bool DesktopLauncher::revealFile(const std::filesystem::path& file) {
    // Asks the file manager to show the item. If dbus-send fails or exits nonzero, the parent
    // folder is opened instead.
    if (spawn({"dbus-send", "--session", "--dest=org.freedesktop.FileManager1",
               "--type=method_call", "/org/freedesktop/FileManager1",
               "org.freedesktop.FileManager1.ShowItems", "array:string:" + fileUrl(file),
               "string:"},
              true))
        return true;
    return spawn({"xdg-open", file.parent_path().string()}, false);
}

bool DesktopLauncher::showProperties(const std::filesystem::path& file) {
    // There is no fallback here: the result is dbus-send's success.
    return spawn({"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.FileManager1",
                  "/org/freedesktop/FileManager1",
                  "org.freedesktop.FileManager1.ShowItemProperties",
                  "array:string:" + fileUrl(file), "string:"},
                 true);
}

// Strips only a lowercase ".exe" on a longer name: "setup.exe" becomes "setup", while "SETUP.EXE"
// and ".exe" stay as they are.
std::filesystem::path programExecutable(const std::filesystem::path& programFolder,
                                        std::string_view windowsName) {
    std::string name(windowsName);
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".exe") == 0)
        name.resize(name.size() - 4);
    return programFolder / name;
}

} // namespace veskar::platform
