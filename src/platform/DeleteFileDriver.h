#pragma once

#include <cstddef>
#include <cstdint>

namespace veskar::platform {

// The removal driver as its callers and its stand-in both know it: the service that loads
// it, its image in the program folder, its device and the one request it answers.
inline constexpr const char* DeleteFileServiceName = "VeskarScan";
inline constexpr const char* DeleteFileImageName = "VeskarScan.sys";
inline constexpr const char* DeleteFileDeviceName = "\\\\.\\DELETEFILE_DeviceName";
// Delete the file whose zero-terminated ANSI path fills the input buffer.
inline constexpr std::uint32_t DeleteFileControlCode = 0x88112008;
inline constexpr std::size_t DeleteFileBufferSize = 1024;

} // namespace veskar::platform
