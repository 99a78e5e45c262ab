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

// Writes FILE.sig, the signature of `file` with the private key in `privateFile` (the
// manifest "ver/up.txt" is signed this way).
Result<void> signFile(const std::filesystem::path& privateFile, const std::filesystem::path& file);

// A release statement: what the maker vouches for when signing a package or the installer.
// FILE.sig of a package holds the statement's text, then a line "signature=" with the
// base64 of the Ed25519 signature of the text before it:
//   veskar release statement 1
//   file=data/data.7z
//   version=2.0920
//   sha256=<64 lower-case hexadecimal digits of the package>
struct ReleaseStatement {
    std::string file;    // the server folder and file name, "data/data.7z"
    std::string version; // the manifest line the package carries
    std::string sha256;
};

// The statement's text, the bytes that are signed.
std::string statementText(const ReleaseStatement& statement);

// The SHA-256 of a file as lower-case hexadecimal.
Result<std::string> fileSha256(const std::filesystem::path& file);

// Writes FILE.sig holding the signed statement for `file`, published as `serverName` with
// `version`.
Result<void> signRelease(const std::filesystem::path& privateFile,
                         const std::filesystem::path& file, const std::string& serverName,
                         const std::string& version);

enum class StatementCheck {
    Valid,
    BadSignature, // no statement, or its signature is not the key's
    OtherFile,    // a genuine statement of another package
    OtherVersion, // a genuine statement of this package at another version
    OtherContent, // the file's bytes are not the ones the statement names
};

// Checks `file` against the signed statement in `signature`: the statement must be signed
// with the key and name `serverName`, `version` and the file's SHA-256.
StatementCheck verifyRelease(const std::filesystem::path& file,
                             const std::filesystem::path& signature,
                             std::string_view publicKeyBase64, const std::string& serverName,
                             const std::string& version);

} // namespace veskar
