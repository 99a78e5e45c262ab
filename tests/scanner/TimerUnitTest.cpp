/*
 * Runs the scanner, updater and guard programs to install their systemd user units into a
 * redirected XDG_CONFIG_HOME. It checks that the files exist and that the program folder is quoted
 * as one argument, and it lets systemd-analyze verify the units where that tool is installed. It
 * then checks that removing the timers deletes only the timer units and leaves the guard service.
 */
#include "Process.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>

using namespace veskar;
using Lines = std::vector<std::string>;
namespace fs = std::filesystem;

namespace {

// Looks in three fixed folders rather than on PATH. If the tool is not found, only the verify step
// is skipped.
bool haveSystemdAnalyze() {
    for (const char* folder : {"/usr/bin", "/bin", "/usr/local/bin"})
        if (::access((std::string(folder) + "/systemd-analyze").c_str(), X_OK) == 0) return true;
    return false;
}

} // namespace

// The units the programs write are valid systemd user units (systemd-analyze verify reads
// them, the executables included), and a folder with a blank and "%" stays one argument.
TEST(UserUnits, TimersAndTheGuardUnitAreWrittenValidAndRemoved) {
    test::TempDir dir;
    // A space and a "%" in the folder name test quoting, because systemd treats "%" as the start
    // of a specifier.
    fs::path folder = dir / "program 100%";
    fs::create_directories(folder);
    fs::path units = dir / "config/systemd/user";
    ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    struct Case {
        Lines argv;
        Lines files;
    };
    const std::string pf = folder.string();
    for (const Case& c : std::vector<Case>{
             {{VESKARSCAN, "--program-folder", pf, "--install-timer", "quick", "daily"},
              {"veskarscan-quick.timer", "veskarscan-quick.service"}},
             {{VESKARSCAN, "--program-folder", pf, "--install-timer", "full", "weekly"},
              {"veskarscan-full.timer", "veskarscan-full.service"}},
             {{VESKARUPDATE, "--program-folder", pf, "--install-timer", "daily"},
              {"veskarupdate.timer", "veskarupdate.service"}},
             {{VESKAR_GUARD, "--program-folder", pf, "--install-user-unit"},
              {"veskar-guard.service"}},
         }) {
        auto r = test::runProcess(c.argv);
        ASSERT_EQ(r.status, 0) << c.argv[3] << r.err;
        Lines verify{"systemd-analyze", "verify"};
        for (const auto& file : c.files) {
            ASSERT_TRUE(fs::exists(units / file)) << file;
            verify.push_back((units / file).string());
        }
        // The last file of every case is the .service unit, which holds the command line.
        std::string service = test::readAll(units / c.files.back());
        // In the unit, the "%" must appear doubled as "%%", inside quotes with the space.
        EXPECT_NE(service.find("\"--program-folder\" \"" + (dir / "program 100%%").string() + "\""),
                  std::string::npos)
            << service;
        if (haveSystemdAnalyze()) {
            auto checked = test::runProcess(verify);
            EXPECT_EQ(checked.status, 0) << c.files[0] << ": " << checked.err << checked.out;
        }
    }
    EXPECT_NE(test::readAll(units / "veskarscan-full.timer").find("OnCalendar=weekly\n"),
              std::string::npos);
    // "deep" is not a scan mode, so the install fails with status 2.
    EXPECT_EQ(test::runProcess({VESKARSCAN, "--install-timer", "deep", "daily"}).status, 2);

    // Each program removes only its own timers: the guard's service must survive.
    ASSERT_EQ(test::runProcess({VESKARSCAN, "--remove-timer"}).status, 0);
    ASSERT_EQ(test::runProcess({VESKARUPDATE, "--remove-timer"}).status, 0);
    EXPECT_FALSE(fs::exists(units / "veskarscan-quick.timer"));
    EXPECT_FALSE(fs::exists(units / "veskarscan-full.service"));
    EXPECT_FALSE(fs::exists(units / "veskarupdate.timer"));
    EXPECT_TRUE(fs::exists(units / "veskar-guard.service"));
    ::unsetenv("XDG_CONFIG_HOME");
}
