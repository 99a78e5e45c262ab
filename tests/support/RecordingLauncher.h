#pragma once

#include "platform/Launcher.h"
#include "platform/ServiceManager.h"

#include <memory>
#include <string>
#include <vector>

namespace veskar::test {

// Records what would have been started or opened instead of doing it.
class RecordingLauncher : public platform::Launcher {
public:
    struct Started {
        std::filesystem::path program;
        std::vector<std::string> arguments;
    };
    bool startProgram(const std::filesystem::path& program,
                      const std::vector<std::string>& arguments) override {
        started.push_back({program, arguments});
        return !refuseStart;
    }
    bool openUrl(const std::string& url) override {
        urls.push_back(url);
        return true;
    }
    bool revealFile(const std::filesystem::path& file) override {
        revealed.push_back(file);
        return true;
    }
    bool showProperties(const std::filesystem::path& file) override {
        properties.push_back(file);
        return true;
    }
    bool refuseStart = false; // startProgram fails (after recording the call)
    std::vector<Started> started;
    std::vector<std::filesystem::path> properties;
    std::vector<std::string> urls;
    std::vector<std::filesystem::path> revealed;
};

// Wraps the real delete-file devices and records every open and every request buffer.
class RecordingDevices : public platform::DeviceOpener {
public:
    explicit RecordingDevices(std::unique_ptr<platform::DeviceOpener> real)
        : m_real(std::move(real)) {}
    std::unique_ptr<platform::DeviceHandle> openDevice(const std::string& name) override;

    int opens = 0;                   // devices that opened
    int failedOpens = 0;             // tries that found no device
    std::vector<std::string> inputs; // each request's whole input buffer

private:
    std::unique_ptr<platform::DeviceOpener> m_real;
};

} // namespace veskar::test
