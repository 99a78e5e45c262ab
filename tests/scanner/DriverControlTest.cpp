#include "scanner/DriverControl.h"
#include "RecordingLauncher.h"
#include "ScanFixture.h"

#include <gtest/gtest.h>

using namespace veskar;
using scanner::DriverControl;

namespace {

struct DriverRig {
    test::ScanFixture f;
    test::TempDir table;
    std::unique_ptr<platform::ServiceControlManager> manager =
        platform::makeFileServiceTable(table / "services");
    test::RecordingDevices devices{platform::makeDeleteFileDevices(table / "services", f.drives())};
    DriverControl driver{*manager, devices, f.programFolder(), [this](const std::string& path) {
                             return std::filesystem::exists(f.nativeOf(path));
                         }};
    DriverRig() { test::TempDir::writeAt(f.programFolder() / "VeskarScan.sys", "driver image"); }
};

} // namespace

static_assert(scanner::DeleteFileControlCode == 0x88112008u,
              "the control code follows the system's rule");

TEST(DriverControl, ThreeRemovalsStartTheServiceOnceAndOpenTheDeviceThreeTimes) {
    DriverRig rig;
    for (const char* name : {"C:\\a.exe", "C:\\b.exe", "C:\\c.exe"})
        rig.f.file(name, "MZ");
    for (const char* name : {"C:\\a.exe", "C:\\b.exe", "C:\\c.exe"})
        EXPECT_FALSE(rig.driver.DriverRemoveFile(name)) << name;
    EXPECT_EQ(rig.driver.startResult(), scanner::StartOutcome::Started);
    EXPECT_EQ(rig.devices.opens, 3);
    EXPECT_EQ(rig.manager->queryState("VeskarScan"), platform::ServiceStateRunning);
    rig.driver.ShutdownDriver();
    EXPECT_EQ(rig.driver.stopResult(), scanner::StopOutcome::Stopped);
    EXPECT_EQ(rig.driver.deleteResult(), scanner::DeleteOutcome::Deleted);
    EXPECT_EQ(rig.manager->queryState("VeskarScan"), platform::ServiceStateNone);
}

TEST(DriverControl, MissingImageFailsTheStartAndDeletesNothing) {
    DriverRig rig;
    std::filesystem::remove(rig.f.programFolder() / "VeskarScan.sys");
    rig.f.file("C:\\a.exe", "MZ");
    EXPECT_TRUE(rig.driver.DriverRemoveFile("C:\\a.exe"));
    EXPECT_EQ(rig.driver.startResult(), scanner::StartOutcome::Failed);
    EXPECT_EQ(rig.devices.opens, 0);
    EXPECT_TRUE(std::filesystem::exists(rig.f.nativeOf("C:\\a.exe")));
}

TEST(DriverControl, LongPathArrivesWholeInAKilobyteBuffer) {
    DriverRig rig;
    std::string path = "C:\\" + std::string(250, 'd') + "\\x.exe"; // 259 characters
    ASSERT_EQ(path.size(), 259u);
    rig.f.file(path, "MZ");
    EXPECT_FALSE(rig.driver.DriverRemoveFile(path));
    ASSERT_EQ(rig.devices.inputs.size(), 1u);
    const std::string& input = rig.devices.inputs[0];
    EXPECT_EQ(input.size(), 1024u);
    EXPECT_EQ(input.substr(0, 259), path);
    EXPECT_EQ(input[259], '\0');
}

TEST(DriverControl, ShutdownWithoutRemovalLeavesNothingToDo) {
    DriverRig rig;
    rig.driver.ShutdownDriver();
    EXPECT_EQ(rig.driver.stopResult(), scanner::StopOutcome::Missing);
    EXPECT_EQ(rig.driver.deleteResult(), scanner::DeleteOutcome::Missing);
}

TEST(DriverControl, LeftoverServiceOfACrashedRunIsReplacedAndRemovedAtTheEnd) {
    // A run killed between the driver's stop and its service delete leaves a stopped entry,
    // here with an image of another folder: the next run must still remove files.
    DriverRig rig;
    ASSERT_TRUE(rig.manager->open());
    ASSERT_TRUE(rig.manager->create("VeskarScan", "VeskarScan", "/nonexistent/VeskarScan.sys"));
    rig.f.file("C:\\a.exe", "MZ");
    EXPECT_FALSE(rig.driver.DriverRemoveFile("C:\\a.exe"));
    EXPECT_TRUE(rig.driver.installed());
    EXPECT_EQ(rig.driver.startResult(), scanner::StartOutcome::Started);
    rig.driver.ShutdownDriver();
    EXPECT_EQ(rig.manager->queryState("VeskarScan"), platform::ServiceStateNone);
}

TEST(DriverControl, RemovesFilesWhoseNamesAreNotPlainAscii) {
    DriverRig rig;
    auto harmless = rig.f.file("C:\\a\\b.exe", "MZ harmless");
    auto root = rig.f.nativeOf("C:\\");
    for (const char* name : {"木马样本.exe", "a\\b.exe", "\xff\xfe.exe"}) {
        test::TempDir::writeAt(root / name, "MZ trojan");
        auto windows = rig.f.drives().toWindows(root / name);
        ASSERT_TRUE(windows);
        EXPECT_FALSE(rig.driver.DriverRemoveFile(*windows)) << *windows;
        EXPECT_FALSE(std::filesystem::exists(root / name)) << *windows;
    }
    EXPECT_TRUE(std::filesystem::exists(harmless));
}
