#include "scanner/DriverControl.h"

#include "platform/Gb18030.h"

#include <unistd.h>

#include <array>
#include <cstring>

namespace veskar::scanner {

using namespace platform;

int ServiceControl::state(const std::string& name) {
    if (!m_manager.open()) return ServiceStateNone;
    return m_manager.queryState(name);
}

bool ServiceControl::install(const std::string& name, const std::string& displayName,
                             const std::filesystem::path& image) {
    if (!m_manager.open() || m_manager.queryState(name) != ServiceStateNone) return false;
    return m_manager.create(name, displayName, image);
}

StartOutcome ServiceControl::start(const std::string& name) {
    if (!m_manager.open()) return StartOutcome::Missing;
    int state = m_manager.queryState(name);
    if (state == ServiceStateNone) return StartOutcome::Missing;
    if (state == ServiceStateRunning) return StartOutcome::AlreadyRunning;
    return m_manager.start(name) ? StartOutcome::Started : StartOutcome::Failed;
}

StopOutcome ServiceControl::stop(const std::string& name) {
    if (!m_manager.open()) return StopOutcome::Missing;
    int state = m_manager.queryState(name);
    if (state == ServiceStateNone) return StopOutcome::Missing;
    if (state == ServiceStateStopped) return StopOutcome::AlreadyStopped;
    return m_manager.stop(name) ? StopOutcome::Stopped : StopOutcome::Failed;
}

DeleteOutcome ServiceControl::remove(const std::string& name) {
    if (!m_manager.open() || m_manager.queryState(name) == ServiceStateNone)
        return DeleteOutcome::Missing;
    m_manager.stop(name); // its outcome does not matter: the service goes either way
    return m_manager.remove(name) ? DeleteOutcome::Deleted : DeleteOutcome::Failed;
}

DriverControl::DriverControl(ServiceControlManager& manager, DeviceOpener& devices,
                             std::filesystem::path programFolder, DriveMap drives)
    : m_manager(manager), m_devices(devices), m_programFolder(std::move(programFolder)),
      m_drives(std::move(drives)) {}

void DriverControl::prepare() {
    if (!m_services) m_services = std::make_unique<ServiceControl>(m_manager);
    if (!m_held) {
        m_alone = m_manager.hold(DriverServiceName);
        m_held = true;
    }
    auto image = m_programFolder / DriverImageName;
    m_installed = m_services->install(DriverServiceName, DriverServiceName, image);
    if (!m_installed && !m_prepared && m_alone && !m_services->missing(DriverServiceName)) {
        // An entry left behind by a run that ended before it could delete its service
        // (a crash, a kill): replace it, so that this run starts its own driver.
        m_services->remove(DriverServiceName);
        m_installed = m_services->install(DriverServiceName, DriverServiceName, image);
    }
    m_prepared = true;
    if (m_installed && (!m_startResult || *m_startResult == StartOutcome::Missing))
        m_startResult = m_services->start(DriverServiceName);
    else if (!m_installed && !m_alone)
        m_services->start(DriverServiceName); // another run's service: it may not run yet
    // A device that does not open is not reported: the request then reaches no driver.
    m_device = m_devices.openDevice(DriverDeviceName);
}

std::string DriverControl::sendRequest(const std::string& path, std::uint32_t code) {
    std::array<char, DriverBufferSize> input{};
    std::array<char, DriverBufferSize> output{};
    std::string ansi = utf8ToAnsi(path);
    if (ansi.size() >= input.size()) return {}; // a cut path would name another file
    std::memcpy(input.data(), ansi.data(), ansi.size());
    if (!m_device) return {};
    m_device->ioControl(code, input.data(), input.size(), output.data(), output.size());
    output.back() = '\0';
    return ansiToUtf8(output.data());
}

RemovalOutcome DriverControl::removeFile(const std::string& path,
                                         const std::optional<FileStamp>& examined) {
    auto place = DriveFiles(m_drives).placeOf(path);
    if (!place) return RemovalOutcome::Unreachable;
    bool regular = false;
    auto now = stampAt(place->folder.get(), place->name, &regular);
    if (!now) return RemovalOutcome::Removed; // nothing is there any more
    if (!regular || (examined && *now != *examined)) return RemovalOutcome::Changed;
    prepare();
    if (utf8ToAnsi(path).size() < DriverBufferSize)
        sendRequest(path, DeleteFileControlCode);
    else if (m_device) // the driver runs, but the path does not fit its request
        ::unlinkat(place->folder.get(), place->name.c_str(), 0);
    return stampAt(place->folder.get(), place->name) ? RemovalOutcome::StillThere
                                                     : RemovalOutcome::Removed;
}

void DriverControl::shutDown() {
    m_device.reset();
    // The last run that uses the driver stops and removes it; earlier ones leave it running.
    if (!m_held) m_manager.hold(DriverServiceName);
    m_held = false;
    if (m_manager.release(DriverServiceName)) {
        ServiceControl services(m_manager);
        m_stopResult = services.stop(DriverServiceName);
        m_deleteResult = services.remove(DriverServiceName);
    }
    m_services.reset();
}

} // namespace veskar::scanner
