/*
 * Runs and controls child processes for the tests. runProcess spawns a command with its three
 * standard streams on pipes, feeds its input and collects its output through drain's poll loop,
 * then reaps it. runKilledAtCall wraps a command in strace so it is killed at a chosen system
 * call. startProcess, waitProcess and stopProcess handle long-lived servers whose streams go to
 * /dev/null. runUnprivileged runs a check in a forked child, and waitForPortFile waits for a
 * server to report its port.
 */
#include "Process.h"

#include "TempDir.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <signal.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace veskar::test {

namespace {

// Reads stdout and stderr together until both reach end of file, writing input whenever stdin can
// take it. This keeps a child that fills one pipe from blocking while the other pipe is being
// read.
void drain(int outFd, int errFd, int inFd, const std::string& input, ProcessResult& result) {
    std::size_t written = 0;
    // With nothing to send, stdin is closed at once, so the child sees end of file instead of
    // waiting.
    if (input.empty() && inFd >= 0) {
        ::close(inFd);
        inFd = -1;
    }
    char buffer[65536];
    while (outFd >= 0 || errFd >= 0) {
        pollfd fds[3];
        nfds_t n = 0;
        if (outFd >= 0) fds[n++] = {outFd, POLLIN, 0};
        if (errFd >= 0) fds[n++] = {errFd, POLLIN, 0};
        if (inFd >= 0) fds[n++] = {inFd, POLLOUT, 0};
        if (::poll(fds, n, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (nfds_t i = 0; i < n; ++i) {
            if (!fds[i].revents) continue;
            int fd = fds[i].fd;
            if (fd == inFd) {
                ssize_t w = ::write(fd, input.data() + written, input.size() - written);
                if (w > 0) written += static_cast<std::size_t>(w);
                // A short write keeps its place in written. Stdin is closed after the last byte or
                // after a write error, and that close is the child's end of file.
                if (w < 0 || written == input.size()) {
                    ::close(inFd);
                    inFd = -1;
                }
                continue;
            }
            // A read of 0 (end of file) or an error closes that stream and removes it from the
            // poll set.
            ssize_t r = ::read(fd, buffer, sizeof buffer);
            if (r > 0) {
                (fd == outFd ? result.out : result.err).append(buffer, static_cast<size_t>(r));
            } else {
                ::close(fd);
                (fd == outFd ? outFd : errFd) = -1;
            }
        }
    }
    // Closes stdin here if the output ended before all input was written.
    if (inFd >= 0) ::close(inFd);
}

} // namespace

ProcessResult runProcess(const std::vector<std::string>& argv, const std::string& input,
                         const std::filesystem::path& workingFolder) {
    int inPipe[2], outPipe[2], errPipe[2];
    // O_CLOEXEC keeps the parent's pipe ends out of the child; the dup2 actions give the child its
    // copies on 0, 1 and 2 without that flag.
    if (::pipe2(inPipe, O_CLOEXEC) || ::pipe2(outPipe, O_CLOEXEC) || ::pipe2(errPipe, O_CLOEXEC))
        throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, inPipe[0], 0);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    std::string folder = workingFolder.string();
    // An empty path leaves the child in the current folder.
    if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    // The parent then closes its copies of the child's ends; otherwise the output pipes would not
    // reach end of file when the child exits.
    posix_spawn_file_actions_destroy(&actions);
    ::close(inPipe[0]);
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    ProcessResult result;
    if (rc != 0) {
        ::close(inPipe[1]);
        ::close(outPipe[0]);
        ::close(errPipe[0]);
        // A failed start returns with only err set and no waitpid.
        result.err = "cannot start " + argv[0];
        return result;
    }
    drain(outPipe[0], errPipe[0], inPipe[1], input, result);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // The exit code for a normal exit, -1 when the child was ended by a signal.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

ProcessResult runKilledAtCall(const std::string& syscall, int when,
                              const std::vector<std::string>& argv) {
    // -f follows child processes, while -qq and -o /dev/null keep strace's own output away. The
    // inject option sends SIGKILL on the when-th call of syscall; for example, "write" with 3
    // gives inject=write:signal=KILL:when=3.
    std::vector<std::string> traced{"strace",
                                    "-f",
                                    "-qq",
                                    "-o",
                                    "/dev/null",
                                    "-e",
                                    "trace=" + syscall,
                                    "-e",
                                    "inject=" + syscall +
                                        ":signal=KILL:when=" + std::to_string(when)};
    traced.insert(traced.end(), argv.begin(), argv.end());
    return runProcess(traced);
}

pid_t startProcess(const std::vector<std::string>& argv) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The standard streams go to /dev/null, so a server never blocks writing to a pipe no one
    // reads.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // Unlike runProcess, a start failure here throws.
    if (rc != 0) throw std::runtime_error("cannot start " + argv[0]);
    return pid;
}

// Polls with WNOHANG every 10 ms until the deadline. It returns the exit code, -1 for a signal, or
// nullopt on timeout or on a waitpid error such as a pid that was already reaped.
std::optional<int> waitProcess(pid_t pid, std::chrono::milliseconds timeout) {
    auto until = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (done < 0 || std::chrono::steady_clock::now() > until) return std::nullopt;
        ::usleep(10000);
    }
}

void stopProcess(pid_t pid) {
    ::kill(pid, SIGTERM);
    // SIGTERM first, with 5 s to exit; after that, SIGKILL and a blocking waitpid so the process
    // is reaped.
    if (!waitProcess(pid, std::chrono::seconds(5))) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
}

// The check runs in a forked child, so a changed user does not outlast it; only exit status 0
// becomes true.
bool runUnprivileged(const std::function<bool()>& check) {
    pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        // Only when running as root: the group is changed before the user, because after setuid
        // the process may no longer change its group. If either change fails, the child exits with
        // 3, which the parent reads as false.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
        ::_exit(check() ? 0 : 1);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

int waitForPortFile(const std::filesystem::path& portFile) {
    // Waits up to 500 × 20 ms, 10 s, for the file to appear; a return of 0 means it never did.
    for (int i = 0; i < 500 && !std::filesystem::exists(portFile); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (!std::filesystem::exists(portFile)) return 0;
    // The whole file is parsed as the port number.
    return std::stoi(readAll(portFile));
}

} // namespace veskar::test
