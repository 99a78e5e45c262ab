#pragma once

#include "common/Result.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace veskar {

// Detached Ed25519 signatures of update packages: FILE.sig holds the 64-byte signature of
// FILE's bytes; the public key is its 32 raw bytes in base64.

// True when `signature` is a valid signature of `file` under `publicKeyBase64`.
bool verifyFileSignature(const std::filesystem::path& file, const std::filesystem::path& signature,
                         std::string_view publicKeyBase64);

// Makes a new key pair: the private key goes to `privateFile` (PEM, readable by its owner
// only, never replacing a file); answers the public key in base64.
Result<std::string> generateSigningKey(const std::filesystem::path& privateFile);

// Writes FILE.sig, the signature of `file` with the private key in `privateFile`.
Result<void> signFile(const std::filesystem::path& privateFile, const std::filesystem::path& file);

} // namespace veskar
