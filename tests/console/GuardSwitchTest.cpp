/*
 * Checks that switching the guard writes guard/enabled to setting.ini and runs systemctl --user
 * enable or disable --now on the guard unit through an injected command runner, and that a runner
 * error is returned with its message.
 */
#include "console/GuardSwitch.h"
#include "TempDir.h"
#include "common/ProfileFile.h"

#include <gtest/gtest.h>

#include <cerrno>

using namespace veskar;
using Lines = std::vector<std::string>;

TEST(GuardSwitch, WritesTheSettingAndStartsOrStopsTheUserUnit) {
    test::TempDir dir;
    EXPECT_FALSE(console::guardEnabled(dir.path())) << "off until switched on";
    std::vector<Lines> ran;
    // Records each argv in call order and reports success.
    auto runner = [&](const Lines& argv) -> Result<void> {
        ran.push_back(argv);
        return {};
    };
    ASSERT_TRUE(console::setGuardEnabled(dir.path(), true, runner));
    EXPECT_TRUE(console::guardEnabled(dir.path()));
    EXPECT_EQ(readProfileString(dir / "setting.ini", "guard", "enabled"), "1");
    ASSERT_TRUE(console::setGuardEnabled(dir.path(), false, runner));
    EXPECT_FALSE(console::guardEnabled(dir.path()));
    EXPECT_EQ(ran, (std::vector<Lines>{
                       {"systemctl", "--user", "enable", "--now", "veskar-guard.service"},
                       {"systemctl", "--user", "disable", "--now", "veskar-guard.service"}}));

    // A failing runner's error must come back unchanged from setGuardEnabled.
    auto failing = [](const Lines&) -> Result<void> { return Error{EIO, "systemctl failed"}; };
    auto r = console::setGuardEnabled(dir.path(), true, failing);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "systemctl failed");
}
