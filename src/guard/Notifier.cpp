#include "guard/Notifier.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

extern char** environ;

namespace veskar::guard {

std::string gvariantString(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted + "'";
}

Result<void> GdbusNotifier::notify(const std::string& title, const std::string& body) {
    std::vector<std::string> args{"gdbus",
                                  "call",
                                  "--session",
                                  "--timeout",
                                  "5",
                                  "--dest",
                                  "org.freedesktop.Notifications",
                                  "--object-path",
                                  "/org/freedesktop/Notifications",
                                  "--method",
                                  "org.freedesktop.Notifications.Notify",
                                  gvariantString("Veskar反木马"),
                                  "uint32 0",
                                  gvariantString(""),
                                  gvariantString(title),
                                  gvariantString(body),
                                  "@as []",
                                  "@a{sv} {}",
                                  "int32 -1"};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int spawned = ::posix_spawnp(&pid, "gdbus", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return Error{spawned, "gdbus could not be started"};
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return Error{EIO, "the notification service did not answer"};
    return {};
}

} // namespace veskar::guard
