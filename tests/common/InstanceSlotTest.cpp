#include "common/InstanceSlot.h"
#include "Process.h"
#include "TempDir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>

using namespace veskar;
using namespace veskar::test;
namespace fs = std::filesystem;

namespace {

std::string slotName(const char* what) {
    return std::string("veskar-slot-test-") + what + "-" + std::to_string(::getpid());
}

std::string waitForAnswer(const fs::path& file) {
    for (int i = 0; i < 500 && !fs::exists(file); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return fs::exists(file) ? readAll(file) : std::string("no answer");
}

struct SlotCleanup {
    std::string name;
    ~SlotCleanup() { ::shm_unlink(("/" + InstanceSlot::channelName(name)).c_str()); }
};

} // namespace

// An update or a reinstall replaces the program file while the first instance runs: its
// /proc/PID/exe then ends in " (deleted)". A second start of the new file must still find it.
TEST(InstanceSlot, RunningInstanceIsFoundAfterItsProgramFileWasReplaced) {
    TempDir dir;
    SlotCleanup slot{slotName("replaced")};
    fs::path program = dir / "Veskar ZazeDaduroz";
    fs::copy_file(VESKAR_SLOT_HOLDER, program);
    pid_t first = startProcess({program.string(), slot.name, (dir / "first").string()});
    ASSERT_EQ(waitForAnswer(dir / "first"), "claimed\n");

    fs::copy_file(VESKAR_SLOT_HOLDER, dir / "new copy");
    fs::rename(dir / "new copy", program);
    auto second = runProcess({program.string(), slot.name, (dir / "second").string()});
    EXPECT_EQ(second.status, 0);
    EXPECT_EQ(readAll(dir / "second"), "running " + std::to_string(first) + "\n");
    stopProcess(first);

    // With the first gone the next start claims the slot.
    pid_t third = startProcess({program.string(), slot.name, (dir / "third").string()});
    EXPECT_EQ(waitForAnswer(dir / "third"), "claimed\n");
    stopProcess(third);
}

// A process id left in the slot that now belongs to a process started at another time (the id
// was given again) counts as empty; the process that wrote it, alive, is found.
TEST(InstanceSlot, AnIdGivenToAnotherProcessCountsAsEmpty) {
    TempDir dir;
    SlotCleanup slot{slotName("reused")};
    {
        InstanceSlot own(slot.name);
        ASSERT_FALSE(own.claimOrFindRunning());
    }
    auto found = runProcess({VESKAR_SLOT_HOLDER, slot.name, (dir / "alive").string()});
    EXPECT_EQ(readAll(dir / "alive"), "running " + std::to_string(::getpid()) + "\n");

    int fd = ::shm_open(("/" + InstanceSlot::channelName(slot.name)).c_str(), O_RDWR, 0600);
    ASSERT_GE(fd, 0);
    void* view = ::mmap(nullptr, 12, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ASSERT_NE(view, MAP_FAILED);
    std::uint64_t otherStart = InstanceSlot::processStartTime(::getpid()) + 1;
    std::memcpy(static_cast<char*>(view) + 4, &otherStart, sizeof otherStart);
    ::munmap(view, 12);
    ::close(fd);

    pid_t claimer = startProcess({VESKAR_SLOT_HOLDER, slot.name, (dir / "reused").string()});
    EXPECT_EQ(waitForAnswer(dir / "reused"), "claimed\n");
    stopProcess(claimer);
}
