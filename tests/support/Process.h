#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace veskar::test {

struct ProcessResult {
    int status = -1; // exit status, or -1 when the program did not exit normally
    std::string out;
    std::string err;
};

// Runs a program with an argument vector (no shell), feeding `input` to its standard input
// and collecting both output streams.
ProcessResult runProcess(const std::vector<std::string>& argv, const std::string& input = {},
                         const std::filesystem::path& workingFolder = {});

// Runs a program under strace, which kills it with SIGKILL at the `when`-th call of
// `syscall` (counted over the program and its children): the harness of the tests that kill a
// writer at every step.
ProcessResult runKilledAtCall(const std::string& syscall, int when,
                              const std::vector<std::string>& argv);

// Starts a program in the background with an argument vector; its output goes to /dev/null.
pid_t startProcess(const std::vector<std::string>& argv);
// Waits up to `timeout` for the process to end; its exit status, or nothing when it still runs.
std::optional<int> waitProcess(pid_t pid, std::chrono::milliseconds timeout);
// The port a fixture server wrote to `portFile` once it listens; 0 when none came within ten
// seconds.
int waitForPortFile(const std::filesystem::path& portFile);
// Ends a background process (SIGTERM, then SIGKILL) and reaps it.
void stopProcess(pid_t pid);

// Runs `check` in a child process with the rights of an ordinary user (root drops to
// "nobody"), so that permission bits hold; true when `check` returned true there.
bool runUnprivileged(const std::function<bool()>& check);

} // namespace veskar::test
