/*
 * Tests drive DriverControl, which deletes files by asking a driver's service and device. A
 * removal installs and starts the service from the program folder's image, opens the device, and
 * sends the Windows path in a fixed-size buffer. shutDown then stops and deletes the service.
 * DriverRig connects a file-based service table and a recording device wrapper, both under one
 * temporary folder, with the scan fixture's drives. Tests check removal outcomes, the count of
 * device opens, the buffers sent, and the service state left in the table.
 */
#include "scanner/DriverControl.h"
#include "RecordingLauncher.h"
#include "ScanFixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>

using namespace veskar;
using scanner::DriverControl;

namespace {

// Declaration order matters: devices uses table and f, and driver uses manager and devices.
struct DriverRig {
    test::ScanFixture f;
    test::TempDir table;
    std::unique_ptr<platform::ServiceControlManager> manager =
        platform::makeFileServiceTable(table / "services");
    // The recorder wraps the real delete device, counting each open and keeping each input buffer
    // sent.
    test::RecordingDevices devices{platform::makeDeleteFileDevices(table / "services", f.drives())};
    DriverControl driver{*manager, devices, f.programFolder(), f.drives()};
    // The image is written after driver is built. It is looked for only when a removal starts the
    // service, which lets a test delete it first.
    DriverRig() { test::TempDir::writeAt(f.programFolder() / "VeskarScan.sys", "driver image"); }
};

} // namespace

// Checked at compile time, so a changed constant fails the build.
static_assert(scanner::DeleteFileControlCode == 0x88112008u,
              "the control code follows the system's rule");

TEST(DriverControl, ThreeRemovalsStartTheServiceOnceAndOpenTheDeviceThreeTimes) {
    DriverRig rig;
    for (const char* name : {"C:\\a.exe", "C:\\b.exe", "C:\\c.exe"})
        rig.f.file(name, "MZ");
    for (const char* name : {"C:\\a.exe", "C:\\b.exe", "C:\\c.exe"})
        EXPECT_EQ(rig.driver.removeFile(name), scanner::RemovalOutcome::Removed) << name;
    EXPECT_EQ(rig.driver.startResult(), scanner::StartOutcome::Started);
    // The service starts once, but each file gets a device open of its own.
    EXPECT_EQ(rig.devices.opens, 3);
    EXPECT_EQ(rig.manager->queryState("VeskarScan"), platform::ServiceStateRunning);
    rig.driver.shutDown();
    EXPECT_EQ(rig.driver.stopResult(), scanner::StopOutcome::Stopped);
    EXPECT_EQ(rig.driver.deleteResult(), scanner::DeleteOutcome::Deleted);
    EXPECT_EQ(rig.manager->queryState("VeskarScan"), platform::ServiceStateNone);
}

TEST(DriverControl, MissingImageFailsTheStartAndDeletesNothing) {
    DriverRig rig;
    std::filesystem::remove(rig.f.programFolder() / "VeskarScan.sys");
    rig.f.file("C:\\a.exe", "MZ");
    EXPECT_EQ(rig.driver.removeFile("C:\\a.exe"), scanner::RemovalOutcome::StillThere);
    EXPECT_EQ(rig.driver.startResult(), scanner::StartOutcome::Failed);
    // A failed start opens no device, and the file stays.
    EXPECT_EQ(rig.devices.opens, 0);
    EXPECT_TRUE(std::filesystem::exists(rig.f.nativeOf("C:\\a.exe")));
}

TEST(DriverControl, LongPathArrivesWholeInAKilobyteBuffer) {
    DriverRig rig;
    // 3 + 250 + 6 ("\x.exe") = 259 characters; the buffer is 1024 bytes, holding the path and then
    // a NUL.
    std::string path = "C:\\" + std::string(250, 'd') + "\\x.exe"; // 259 characters
    ASSERT_EQ(path.size(), 259u);
    rig.f.file(path, "MZ");
    EXPECT_EQ(rig.driver.removeFile(path), scanner::RemovalOutcome::Removed);
    ASSERT_EQ(rig.devices.inputs.size(), 1u);
    const std::string& input = rig.devices.inputs[0];
    EXPECT_EQ(input.size(), 1024u);
    EXPECT_EQ(input.substr(0, 259), path);
    EXPECT_EQ(input[259], '\0');
}

TEST(DriverControl, APathTooLongForTheBufferIsNeverCutAndRemovesOnlyItsFile) {
    DriverRig rig;
    // A neighbour whose path is exactly what the cut request would have named.
    std::string folder = "C:\\" + std::string(200, 'd') + "\\" + std::string(200, 'e') + "\\" +
                         std::string(200, 'f') + "\\" + std::string(200, 'g') + "\\" +
                         std::string(200, 'h');
    // The folder is 3 + 5×200 + 4 separators = 1007 characters. One more separator and 15 x make
    // the neighbour 1023 long. Trojan is then 1028 characters, which does not fit the 1024-byte
    // buffer with its NUL, and its first 1023 characters name the neighbour.
    std::string neighbour = folder + "\\" + std::string(1023 - folder.size() - 1, 'x');
    ASSERT_EQ(neighbour.size(), 1023u);
    std::string trojan = neighbour + "y.exe";
    auto kept = rig.f.file(neighbour, "the user's document");
    auto gone = rig.f.file(trojan, "MZ trojan");
    // The removal still succeeds and deletes only the long file; no recorded buffer starts with
    // the neighbour's path.
    EXPECT_EQ(rig.driver.removeFile(trojan), scanner::RemovalOutcome::Removed);
    EXPECT_FALSE(std::filesystem::exists(gone));
    EXPECT_TRUE(std::filesystem::exists(kept));
    for (const auto& input : rig.devices.inputs)
        EXPECT_NE(input.substr(0, 1023), neighbour) << "a cut path reached the driver";
}

TEST(DriverControl, AFileThatIsNoLongerTheScannedOneIsLeftAlone) {
    DriverRig rig;
    auto native = rig.f.file("C:\\a.exe", "MZ scanned");
    platform::UniqueFd fd(::open(native.c_str(), O_RDONLY));
    // The stamp is taken from the file as it was scanned, before it is replaced under the same
    // name.
    auto scanned = platform::stampOfOpenFile(fd.get());
    ASSERT_TRUE(scanned);
    std::filesystem::remove(native);
    rig.f.file("C:\\a.exe", "MZ another file in its place");
    EXPECT_EQ(rig.driver.removeFile("C:\\a.exe", scanned), scanner::RemovalOutcome::Changed);
    // The name now holds the replacement, which is kept; no device is opened.
    EXPECT_TRUE(std::filesystem::exists(native));
    EXPECT_EQ(rig.devices.opens, 0);
}

TEST(DriverControl, ShutdownWithoutRemovalLeavesNothingToDo) {
    DriverRig rig;
    rig.driver.shutDown();
    // Nothing was started, so there is nothing to stop or delete.
    EXPECT_EQ(rig.driver.stopResult(), scanner::StopOutcome::Missing);
    EXPECT_EQ(rig.driver.deleteResult(), scanner::DeleteOutcome::Missing);
}

TEST(DriverControl, LeftoverServiceOfACrashedRunIsReplacedAndRemovedAtTheEnd) {
    // A run killed between the driver's stop and its service delete leaves a stopped entry,
    // here with an image of another folder: the next run must still remove files.
    DriverRig rig;
    ASSERT_TRUE(rig.manager->open());
    // The stale entry points at an image that does not exist.
    ASSERT_TRUE(rig.manager->create("VeskarScan", "VeskarScan", "/nonexistent/VeskarScan.sys"));
    rig.f.file("C:\\a.exe", "MZ");
    EXPECT_EQ(rig.driver.removeFile("C:\\a.exe"), scanner::RemovalOutcome::Removed);
    EXPECT_TRUE(rig.driver.installed());
    EXPECT_EQ(rig.driver.startResult(), scanner::StartOutcome::Started);
    rig.driver.shutDown();
    EXPECT_EQ(rig.manager->queryState("VeskarScan"), platform::ServiceStateNone);
}

TEST(DriverControl, RemovesFilesWhoseNamesAreNotPlainAscii) {
    DriverRig rig;
    auto harmless = rig.f.file("C:\\a\\b.exe", "MZ harmless");
    auto root = rig.f.nativeOf("C:\\");
    // The names contain non-ASCII characters, a backslash as part of a native name, and bytes that
    // are not valid UTF-8. The name "a\b.exe" must not be taken for the file C:\a\b.exe, which
    // stays.
    for (const char* name : {"木马样本.exe", "a\\b.exe", "\xff\xfe.exe"}) {
        test::TempDir::writeAt(root / name, "MZ trojan");
        auto windows = rig.f.drives().toWindows(root / name);
        ASSERT_TRUE(windows);
        EXPECT_EQ(rig.driver.removeFile(*windows), scanner::RemovalOutcome::Removed) << *windows;
        EXPECT_FALSE(std::filesystem::exists(root / name)) << *windows;
    }
    EXPECT_TRUE(std::filesystem::exists(harmless));
}

// Two runs of one user at once (a scanner window and veskarscan, say) share the driver's
// service: the second uses the first's, the first to end leaves it running, and the last
// removes it. Neither replaces or stops it under the other.
TEST(DriverControl, RunsAtTheSameTimeShareTheServiceAndTheLastRemovesIt) {
    DriverRig first;
    test::ScanFixture otherFolder;
    test::TempDir::writeAt(otherFolder.programFolder() / "VeskarScan.sys", "driver image");
    // This second manager reads and writes the same services table file as the first run's
    // manager.
    auto manager = platform::makeFileServiceTable(first.table / "services");
    auto devices = platform::makeDeleteFileDevices(first.table / "services", otherFolder.drives());
    DriverControl second{*manager, *devices, otherFolder.programFolder(), otherFolder.drives()};
    for (const char* name : {"C:\\a.exe", "C:\\b.exe"}) {
        first.f.file(name, "MZ");
        otherFolder.file(name, "MZ");
    }

    EXPECT_EQ(first.driver.removeFile("C:\\a.exe"), scanner::RemovalOutcome::Removed);
    EXPECT_EQ(second.removeFile("C:\\a.exe"), scanner::RemovalOutcome::Removed);
    // The second run is still using the service, so the first run's shutDown leaves it running.
    first.driver.shutDown();
    EXPECT_EQ(manager->queryState("VeskarScan"), platform::ServiceStateRunning);
    EXPECT_EQ(second.removeFile("C:\\b.exe"), scanner::RemovalOutcome::Removed);
    // A run can still remove files after its own shutDown.
    EXPECT_EQ(first.driver.removeFile("C:\\b.exe"), scanner::RemovalOutcome::Removed);
    second.shutDown();
    first.driver.shutDown();
    // Once both runs have shut down, no service entry is left.
    EXPECT_EQ(manager->queryState("VeskarScan"), platform::ServiceStateNone);
}
