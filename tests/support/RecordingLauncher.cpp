/*
 * Wraps each device the real opener returns so that every ioControl request's input buffer is
 * appended to the owning RecordingDevices and then passed on unchanged; successful and failed
 * opens are counted separately.
 */
#include "RecordingLauncher.h"

namespace veskar::test {

namespace {

class RecordingHandle : public platform::DeviceHandle {
public:
    RecordingHandle(std::unique_ptr<platform::DeviceHandle> real, RecordingDevices& owner)
        : m_real(std::move(real)), m_owner(owner) {}
    bool ioControl(std::uint32_t code, const void* input, std::size_t inputSize, void* output,
                   std::size_t outputSize) override {
        // The buffer is copied as inputSize raw bytes, so embedded zeros are kept, and it is
        // recorded even when the real call then fails.
        m_owner.inputs.emplace_back(static_cast<const char*>(input), inputSize);
        return m_real->ioControl(code, input, inputSize, output, outputSize);
    }

private:
    std::unique_ptr<platform::DeviceHandle> m_real;
    // Held by reference, so a handle must not be used after its RecordingDevices is destroyed.
    RecordingDevices& m_owner;
};

} // namespace

std::unique_ptr<platform::DeviceHandle> RecordingDevices::openDevice(const std::string& name) {
    auto device = m_real->openDevice(name);
    if (!device) {
        ++failedOpens;
        return nullptr;
    }
    ++opens;
    return std::make_unique<RecordingHandle>(std::move(device), *this);
}

} // namespace veskar::test
