/*
 * Talks to the desktop notification service by running gdbus as child processes. Each notification
 * is one call, whose printed answer carries the notification id. Once actions are known to be
 * supported, a long-lived gdbus monitor is started; its output is read without blocking and
 * scanned for ActionInvoked lines. spawnWithOutput launches both kinds. runForOutput waits for its
 * child to finish, while the monitor child runs until the destructor stops and reaps it.
 */
#include "guard/Notifier.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <tuple>

extern char** environ;

namespace veskar::guard {

namespace {

const std::vector<std::string> kNotifications{"--session", "--dest",
                                              "org.freedesktop.Notifications", "--object-path",
                                              "/org/freedesktop/Notifications"};

// Starts a program with its standard output on a pipe; the pid and the pipe's read end.
std::pair<pid_t, int> spawnWithOutput(const std::vector<std::string>& args) {
    // O_CLOEXEC on both ends keeps the pipe out of other children. The dup2 action still gives
    // this child its stdout, because dup2 clears close-on-exec on the new descriptor.
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return {-1, -1};
    // argv points into args, which must outlive the spawn.
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (spawned != 0) {
        ::close(pipeFds[0]);
        return {-1, -1};
    }
    return {pid, pipeFds[0]};
}

} // namespace

std::string gvariantString(const std::string& text) {
    // Backslashes and single quotes are escaped; for example, it's becomes 'it\'s'.
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted + "'";
}

Result<std::string> runForOutput(const std::vector<std::string>& args) {
    auto [pid, fd] = spawnWithOutput(args);
    if (pid < 0) return Error{ENOENT, args[0] + " could not be started"};
    std::string out;
    char buffer[4096];
    // Reads until end of file and retries on EINTR; any other read error stops reading, keeping
    // what was read so far.
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) != 0;) {
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) break;
        out.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    int status = 0;
    // The child is reaped even after a read error. An abnormal or non-zero exit is an error
    // whatever was printed.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return Error{EIO, "the notification service did not answer"};
    return out;
}

// Consumes whole lines from text and leaves an unfinished last line for the next call. For
// example, a line with the signal, id 12 and 'quarantine' yields (12, "quarantine").
std::vector<std::pair<std::uint32_t, std::string>> actionsInMonitorLines(std::string& text) {
    std::vector<std::pair<std::uint32_t, std::string>> found;
    const std::string signal = "org.freedesktop.Notifications.ActionInvoked (uint32 ";
    for (std::size_t end; (end = text.find('\n')) != std::string::npos; text.erase(0, end + 1)) {
        std::string line = text.substr(0, end);
        auto at = line.find(signal);
        if (at == std::string::npos) continue;
        char* rest = nullptr;
        unsigned long id = std::strtoul(line.c_str() + at + signal.size(), &rest, 10);
        std::string tail(rest);
        // The key is what lies between the first and last single quote after the id; lines without
        // a quoted key are skipped.
        auto open = tail.find('\''), close = tail.rfind('\'');
        if (open == std::string::npos || close <= open) continue;
        found.emplace_back(static_cast<std::uint32_t>(id), tail.substr(open + 1, close - open - 1));
    }
    return found;
}

// The monitor is terminated and reaped, so it does not outlive the notifier.
GdbusNotifier::~GdbusNotifier() {
    if (m_monitor > 0) {
        ::kill(m_monitor, SIGTERM);
        ::waitpid(m_monitor, nullptr, 0);
    }
    if (m_monitorFd >= 0) ::close(m_monitorFd);
}

bool GdbusNotifier::supportsActions() {
    // Asked once per notifier, and the answer is cached in m_actions. The monitor is started on
    // the first yes; if it fails to start, actions stay off for good.
    if (!m_actions) {
        std::vector<std::string> args{"gdbus", "call"};
        args.insert(args.end(), kNotifications.begin(), kNotifications.end());
        args.insert(args.end(), {"--method", "org.freedesktop.Notifications.GetCapabilities"});
        auto out = runForOutput(args);
        m_actions = out && out->find("'actions'") != std::string::npos;
        if (*m_actions) {
            // Heard from now on: the actions chosen in any notification of the service.
            std::vector<std::string> monitor{"gdbus", "monitor", "--session", "--dest",
                                             "org.freedesktop.Notifications"};
            std::tie(m_monitor, m_monitorFd) = spawnWithOutput(monitor);
            // Non-blocking, so takeActions drains only what is already there.
            if (m_monitorFd >= 0) ::fcntl(m_monitorFd, F_SETFL, O_NONBLOCK);
        }
    }
    return *m_actions && m_monitorFd >= 0;
}

std::vector<std::pair<std::uint32_t, std::string>> GdbusNotifier::takeActions() {
    char buffer[4096];
    // Reads until the pipe is empty or closed. m_pending carries a partial line between calls.
    for (ssize_t got; m_monitorFd >= 0 && (got = ::read(m_monitorFd, buffer, sizeof buffer)) > 0;)
        m_pending.append(buffer, static_cast<std::size_t>(got));
    return actionsInMonitorLines(m_pending);
}

Result<std::uint32_t> GdbusNotifier::notify(const std::string& title, const std::string& body,
                                            bool withActions) {
    std::string actions = "@as []";
    // The action list alternates key and label, as Notify takes it; without actions, an empty
    // typed array is sent.
    if (withActions && supportsActions())
        actions = "['" + std::string(ActionQuarantine) + "', '隔离并清除', '" +
                  std::string(ActionIgnore) + "', '忽略']";
    std::vector<std::string> args{"gdbus", "call", "--timeout", "5"};
    args.insert(args.end(), kNotifications.begin(), kNotifications.end());
    // These are Notify's arguments in order: app name, replaces-id 0 for a new notification, empty
    // icon, summary, body, actions, empty hints, and timeout -1 for the server's default.
    args.insert(args.end(),
                {"--method", "org.freedesktop.Notifications.Notify", gvariantString("Veskar反木马"),
                 "uint32 0", gvariantString(""), gvariantString(title), gvariantString(body),
                 actions, "@a{sv} {}", "int32 -1"});
    auto out = runForOutput(args);
    if (!out) return out.error();
    // "(uint32 7,)"
    auto at = out->find("uint32 ");
    // An answer without an id gives 0.
    if (at == std::string::npos) return std::uint32_t{0};
    return static_cast<std::uint32_t>(std::strtoul(out->c_str() + at + 7, nullptr, 10));
}

} // namespace veskar::guard
