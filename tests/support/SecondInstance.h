#pragma once

#include "Process.h"
#include "common/InstanceSlot.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace veskar::test {

// Starts `program` with `first` under an instance slot of the test's own (so a copy the user
// runs on this machine is never disturbed), waits until it listens for a second start, then
// starts it again with `second`. Succeeds when the second start ended at once with status 0
// and the first kept running. Both are ended afterwards.
inline ::testing::AssertionResult secondStartEndsAtOnce(const std::filesystem::path& program,
                                                        std::vector<std::string> first,
                                                        std::vector<std::string> second) {
    using namespace std::chrono_literals;
    std::string slot =
        "veskar-test-" + program.filename().string() + "-" + std::to_string(::getpid());
    for (char& c : slot)
        if (c == ' ') c = '-';
    ::setenv("VESKAR_INSTANCE_SLOT", slot.c_str(), 1);
    first.insert(first.begin(), program.string());
    second.insert(second.begin(), program.string());
    pid_t firstPid = startProcess(first);
    auto channel = std::filesystem::temp_directory_path() / InstanceSlot::channelName(slot);
    bool listening = false;
    for (int i = 0; i < 500 && !listening; ++i) {
        listening = std::filesystem::exists(channel);
        std::this_thread::sleep_for(20ms);
    }
    ::testing::AssertionResult result = ::testing::AssertionSuccess();
    if (!listening) {
        result = ::testing::AssertionFailure() << "the first start never listened on " << channel;
    } else {
        pid_t secondPid = startProcess(second);
        auto status = waitProcess(secondPid, 10s);
        if (status != 0) {
            result = ::testing::AssertionFailure() << "the second start did not end at once";
            stopProcess(secondPid);
        } else if (waitProcess(firstPid, 0ms)) {
            result = ::testing::AssertionFailure() << "the first instance ended";
        }
    }
    stopProcess(firstPid);
    ::unsetenv("VESKAR_INSTANCE_SLOT");
    return result;
}

} // namespace veskar::test
