#include "scanner/DriverControl.h"

#include "platform/Gb18030.h"

#include <array>
#include <cstring>

namespace veskar::scanner {

using namespace platform;

int TServiceMan::ServiceState(const std::string& name) {
    if (!m_manager.open()) return 0;
    return m_manager.queryState(name);
}

bool TServiceMan::InstallService(const std::string& name, const std::string& displayName,
                                 const std::filesystem::path& image) {
    if (!m_manager.open() || m_manager.queryState(name) != ServiceStateNone) return false;
    return m_manager.create(name, displayName, image);
}

int TServiceMan::StartDriverService(const std::string& name) {
    if (!m_manager.open()) return 0;
    int state = m_manager.queryState(name);
    if (state == ServiceStateNone) return 0;
    if (state == ServiceStateRunning) return 1;
    return m_manager.start(name) ? 2 : 3;
}

int TServiceMan::StopDriverService(const std::string& name) {
    if (!m_manager.open()) return 0;
    int state = m_manager.queryState(name);
    if (state == ServiceStateNone) return 0;
    if (state == ServiceStateStopped) return 1;
    return m_manager.stop(name) ? 2 : 3;
}

int TServiceMan::DeleteDriverService(const std::string& name) {
    if (!m_manager.open() || m_manager.queryState(name) == ServiceStateNone) return 0;
    m_manager.stop(name); // its outcome does not matter: the service goes either way
    return m_manager.remove(name) ? 2 : 1;
}

DriverControl::DriverControl(ServiceControlManager& manager, DeviceOpener& devices,
                             std::filesystem::path programFolder, FileExists fileExists)
    : m_manager(manager), m_devices(devices), m_programFolder(std::move(programFolder)),
      m_fileExists(std::move(fileExists)) {}

void DriverControl::PrepareDriver() {
    if (!m_serviceMan) m_serviceMan = std::make_unique<TServiceMan>(m_manager);
    auto image = m_programFolder / DriverImageName;
    m_installed = m_serviceMan->InstallService(DriverServiceName, DriverServiceName, image);
    if (!m_installed && !m_prepared && !m_serviceMan->ServiceMissing(DriverServiceName)) {
        // An entry left behind by a run that ended before it could delete its service
        // (a crash, a kill): replace it, so that this run starts its own driver.
        m_serviceMan->DeleteDriverService(DriverServiceName);
        m_installed = m_serviceMan->InstallService(DriverServiceName, DriverServiceName, image);
    }
    m_prepared = true;
    if (m_installed && m_startResult == 0)
        m_startResult = m_serviceMan->StartDriverService(DriverServiceName);
    // A device that does not open is not reported: the request then reaches no driver.
    m_device = m_devices.openDevice(DriverDeviceName);
}

std::string DriverControl::SendDriverRequest(const std::string& path, std::uint32_t code) {
    std::array<char, DriverBufferSize> input{};
    std::array<char, DriverBufferSize> output{};
    std::string ansi = utf8ToAnsi(path);
    std::memcpy(input.data(), ansi.data(), std::min(ansi.size(), input.size() - 1));
    if (!m_device) return {};
    m_device->ioControl(code, input.data(), input.size(), output.data(), output.size());
    output.back() = '\0';
    return ansiToUtf8(output.data());
}

bool DriverControl::DriverRemoveFile(const std::string& path) {
    PrepareDriver();
    SendDriverRequest(path, DeleteFileControlCode);
    return m_fileExists(path);
}

void DriverControl::ShutdownDriver() {
    m_device.reset();
    TServiceMan serviceMan(m_manager);
    m_stopResult = serviceMan.StopDriverService(DriverServiceName);
    m_deleteResult = serviceMan.DeleteDriverService(DriverServiceName);
    m_serviceMan.reset();
}

} // namespace veskar::scanner
