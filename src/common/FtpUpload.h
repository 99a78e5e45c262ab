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
    // A transfer slower than one byte a second for this long has stalled and fails.
    long stallSeconds = 60;
};

enum class UploadFailure {
    None,
    Connect,     // server unreachable, or no usable answer from it
    Login,       // the server refused the account or its password
    Folder,      // the target folder could not be entered
    Store,       // the server refused or broke off the file, or it stalled
    NameTooLong, // the archive's name is longer than a file name may be
    Cancelled,
};

// The longest archive name (in bytes) a server's file system takes.
inline constexpr std::size_t MaxUploadNameBytes = 255;

struct UploadResult {
    UploadFailure failure = UploadFailure::None;
    std::string message; // what went wrong, never with the password
    bool ok() const { return failure == UploadFailure::None; }
};

// Progress of a transfer: of the expected total, the bytes handed to the network count for
// the first 99 %; the total is reported only once the server has confirmed it holds the
// file. Called at least once a second; answering false cancels the transfer.
using UploadProgress = std::function<bool(std::uint64_t done, std::uint64_t total)>;

// Sends one file by FTP: login, binary type, an active data connection (PORT), change to
// `folder`, store under the file's own name.
UploadResult UploadArchive(const std::filesystem::path& archive, const FtpSettings& settings,
                           const std::string& folder, const UploadProgress& progress = {});

} // namespace veskar
