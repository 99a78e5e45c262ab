#pragma once

#include "common/Result.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace veskar {

struct FtpSettings {
    std::string host;
    int port = 21;
    std::string user;
    std::string password;
};

enum class UploadFailure {
    None,
    Connect, // server unreachable, or the login was refused
    Folder,  // the target folder could not be entered
    Store,   // the server refused or broke off the file
};

struct UploadResult {
    UploadFailure failure = UploadFailure::None;
    std::string message; // what went wrong, never with the password
    bool ok() const { return failure == UploadFailure::None; }
};

// Progress of a transfer: bytes sent so far of the expected total. Called often; also the
// place where the window lets its event loop run.
using UploadProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;

// Sends one file by FTP: login, binary type, an active data connection (PORT), change to
// `folder`, store under the file's own name.
UploadResult UploadArchive(const std::filesystem::path& archive, const FtpSettings& settings,
                           const std::string& folder, const UploadProgress& progress = {});

} // namespace veskar
