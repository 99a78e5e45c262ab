/*
 * Kills the quarantine runner at a chosen call of one system call, traced under strace, and checks
 * after each kill that no file was lost and no record was cut. killedRun builds a fresh fixture
 * for every attempt and runs the runner on three files. It then inspects the index, the originals
 * and the history, and starts the runner a second time to see that leftovers are cleared. The test
 * moves the kill point up from the first call until a run gets through.
 */
#include "Process.h"
#include "ScanFixture.h"
#include "common/ListCipher.h"
#include "common/ListSeeds.h"
#include "common/SplitFields.h"
#include "scanner/QuarantineCodec.h"
#include "scanner/QuarantineStore.h"
#include "scanner/ScanHistory.h"

#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <regex>

using namespace veskar;
namespace fs = std::filesystem;

namespace {

const std::string kRunner = VESKAR_QUARANTINE_RUNNER;
const std::vector<std::string> kPaths = {"C:\\windows\\a.exe", "C:\\windows\\b.exe",
                                         "C:\\windows\\a\\a.exe"};

std::string contentOf(const std::string& path) {
    // The path comes first, then 50000 copies of a letter picked by path length mod 7.
    // "C:\\windows\\a.exe" has 16 characters, and 16 % 7 = 2, so the letter is 'c'. The path
    // prefix keeps a.exe and b.exe distinct even though their padding letter matches.
    return "MZ " + path + std::string(50000, static_cast<char>('a' + path.size() % 7));
}

// One quarantine of three files killed at the `when`-th call of `syscall`; true when the
// kill happened (false: the run got through, so there are no further calls to kill at).
bool killedRun(const std::string& syscall, int when, std::string& failure) {
    test::ScanFixture f;
    test::TempDir table;
    // The driver image must be in the program folder, or removal fails before reaching any step
    // the kill aims at.
    test::TempDir::writeAt(f.programFolder() / "VeskarScan.sys", "image");
    for (const auto& p : kPaths)
        f.file(p, contentOf(p));
    std::vector<std::string> argv{kRunner, f.programFolder().string(), (table / "t").string()};
    argv.insert(argv.end(), kPaths.begin(), kPaths.end());
    auto run = test::runKilledAtCall(syscall, when, argv);
    // A zero status means the run finished before the when-th call, which ends the caller's loop.
    bool killed = run.status != 0;

    auto fail = [&](const std::string& why) {
        failure = syscall + " #" + std::to_string(when) + ": " + why;
        // Returns whether the kill landed, as the success path does; the failure string is what
        // stops the test.
        return killed;
    };
    // Every record is whole, and every original is in place or restorable byte for byte.
    std::map<std::string, std::string> copies;
    auto index = scanner::readQuarantineIndex(f.programFolder());
    if (index)
        for (const auto& line : *index) {
            // Each record must decode to five ';'-separated fields, so a kill during a write that
            // left fewer shows up here. Field 0 is the original path and field 3 is the copy's
            // Windows path.
            auto fields = SplitFields(DecodeLine(line, QuarantineSeed), ';');
            if (fields.size() != 5)
                return fail("a cut record: " + DecodeLine(line, QuarantineSeed));
            copies[fields[0]] = fields[3];
        }
    auto drives = f.drives();
    for (const auto& p : kPaths) {
        auto native = f.nativeOf(p);
        if (fs::exists(native)) {
            if (test::readAll(native) != contentOf(p)) return fail("changed in place: " + p);
            continue;
        }
        if (!copies.contains(p)) return fail("gone without a record: " + p);
        auto copy = drives.toNative(copies[p]);
        // Restoring decompresses the copy into the original's place, so the second run sees the
        // file back.
        if (!copy || !scanner::DecompressFile(*copy, native) ||
            test::readAll(native) != contentOf(p))
            return fail("not restorable: " + p);
    }
    auto history = scanner::readHistory(f.programFolder());
    if (history)
        for (const auto& line : *history)
            if (!std::regex_match(
                    line, std::regex(R"(木马\(Trojan\.K\),C:\\windows\\.*\.exe,2026-12-13)")))
                return fail("a cut history line: " + line);
    // The next start clears what the kill left behind and still removes files.
    auto again = test::runProcess({kRunner, f.programFolder().string(), (table / "t").string()});
    if (again.status != 0) return fail("the next start failed: " + again.err);
    for (const auto& e : fs::directory_iterator(f.programFolder()))
        if (e.path().filename().string().starts_with("."))
            return fail("left over: " + e.path().string());
    return killed;
}

} // namespace

TEST(QuarantineFaults, AKillAtAnyStepLosesNoFileAndCutsNoRecord) {
    if (test::runProcess({"strace", "-V"}).status != 0) GTEST_SKIP() << "strace is not installed";
    for (const char* syscall : {"renameat", "unlinkat", "fsync", "write"}) {
        int when = 1;
        std::string failure;
        // when counts up from 1, and a run that is not killed breaks the loop, so when - 1 is the
        // number of calls killed at. Going past 300 without a clean run leaves when at 301, which
        // fails the last expectation.
        for (; when <= 300; ++when) {
            bool killed = killedRun(syscall, when, failure);
            ASSERT_TRUE(failure.empty()) << failure;
            if (!killed) break;
        }
        // when stays at 1 only if the first run got through, which means the system call never
        // occurred.
        EXPECT_GT(when, 1) << syscall << " was never called";
        std::cout << syscall << ": killed at each of " << when - 1 << " calls\n";
        EXPECT_LE(when, 300) << syscall;
    }
}
