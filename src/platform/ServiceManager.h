#pragma once

#include "platform/DriveMap.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace veskar::platform {

// Service states as the system reports them.
inline constexpr int ServiceStateNone = 0; // missing, or the query failed
inline constexpr int ServiceStateStopped = 1;
inline constexpr int ServiceStateRunning = 4;

// The system's service control manager: a table of named services, each with an image file
// and a state.
class ServiceControlManager {
public:
    virtual ~ServiceControlManager() = default;
    // False when the manager can't be opened (no rights); every other call then fails too.
    virtual bool open() = 0;
    virtual int queryState(const std::string& name) = 0;
    virtual bool create(const std::string& name, const std::string& displayName,
                        const std::filesystem::path& image) = 0;
    virtual bool start(const std::string& name) = 0;
    virtual bool stop(const std::string& name) = 0;
    virtual bool remove(const std::string& name) = 0;
    // The runs of this user that use a service at the same time hold it, so that none stops or
    // replaces it under another. hold() answers whether no other run held it (an entry then is
    // one a run left behind); release() answers whether no other run holds it any more (this
    // run was the last, which stops and removes it). A manager without runs to tell apart
    // answers true to both.
    virtual bool hold(const std::string& name) {
        (void)name;
        return true;
    }
    virtual bool release(const std::string& name) {
        (void)name;
        return true;
    }
};

// An open device of a driver.
class DeviceHandle {
public:
    virtual ~DeviceHandle() = default;
    // One control request with an input and an output buffer; false when the driver refused.
    virtual bool ioControl(std::uint32_t code, const void* input, std::size_t inputSize,
                           void* output, std::size_t outputSize) = 0;
};

class DeviceOpener {
public:
    virtual ~DeviceOpener() = default;
    // Nothing when the device does not exist (its driver is not running).
    virtual std::unique_ptr<DeviceHandle> openDevice(const std::string& deviceName) = 0;
};

// The Linux stand-in: one file per service in `tableFolder` ("name.service" with its display
// name, image path and state). Starting a service fails when its image file is missing. A run
// holds a service with a shared lock on "name.users" (the system drops it when the run ends,
// however it ends); "name.gate" orders the runs' holds and releases.
std::unique_ptr<ServiceControlManager> makeFileServiceTable(std::filesystem::path tableFolder);

// The delete-file driver's device "\\.\DELETEFILE_DeviceName": it opens only while service
// "VeskarScan" of the table runs and its image exists; control code 0x88112008 with a
// zero-terminated Windows path in the input buffer deletes that file (found through
// `drives`).
std::unique_ptr<DeviceOpener> makeDeleteFileDevices(std::filesystem::path tableFolder,
                                                    DriveMap drives);

// Where the machine's service table lives: $XDG_RUNTIME_DIR/veskar-services, else a folder
// of the user's below /tmp.
std::filesystem::path defaultServiceTableFolder();

} // namespace veskar::platform
