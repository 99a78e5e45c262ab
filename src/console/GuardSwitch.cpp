/*
 * Switches the guard on or off and reads whether it is on. setGuardEnabled writes [guard] enabled
 * to setting.ini first, then runs systemctl through a CommandRunner, runCommand by default, which
 * spawns the program and waits for its exit status. guardEnabled reads the same key, and an unset
 * key reads as off.
 */
#include "console/GuardSwitch.h"

#include "common/ProfileFile.h"
#include "common/SettingFile.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace veskar::console {

Result<void> runCommand(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child reads from /dev/null, so a program that asks for input sees end of file and does
    // not wait on the console's stdin.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    // posix_spawnp looks argv[0] up on PATH. It returns an error number rather than setting errno,
    // and that number becomes the Error's code.
    int spawned = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return Error{spawned, argv[0] + " could not be started"};
    int status = 0;
    // The wait is retried while a signal interrupts it.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Death by a signal or any nonzero exit code is reported as EIO.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return Error{EIO, argv[0] + " failed"};
    return {};
}

bool guardEnabled(const std::filesystem::path& programFolder) {
    return settingBoolFromText(
        readProfileString(programFolder / SettingFileName, "guard", "enabled"), false);
}

Result<void> setGuardEnabled(const std::filesystem::path& programFolder, bool on,
                             const CommandRunner& run) {
    // The setting is written before the unit is touched, so a failed write returns its error and
    // systemctl is never run.
    if (auto r =
            writeProfileString(programFolder / SettingFileName, "guard", "enabled", on ? "1" : "0");
        !r)
        return r;
    return run(
        {"systemctl", "--user", on ? "enable" : "disable", "--now", std::string(GuardUnitName)});
}

} // namespace veskar::console
