/*
 * Signs and checks files with Ed25519 through OpenSSL, in two forms: a bare 64-byte signature of a
 * file's bytes stored in FILE.sig, and a signed release statement that names the file, its version
 * and its SHA-256. Package bytes are read through a read-only memory mapping, so signing, hashing
 * and checking never copy a package. Keys and contexts sit in unique_ptr wrappers that free them
 * on every return path. The checks answer only a bool or a StatementCheck, while key making and
 * signing answer errors.
 */
#include "common/PackageSignature.h"

#include "common/TextFile.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

namespace veskar {

namespace fs = std::filesystem;

namespace {

// An Ed25519 public key is 32 raw bytes and a signature is 64 bytes.
constexpr std::size_t KeyBytes = 32;
constexpr std::size_t SignatureBytes = 64;
// verifyRelease refuses a larger .sig file before looking at its text.
constexpr std::size_t MaxStatementBytes = 4096;
constexpr std::string_view StatementHeader = "veskar release statement 1";
constexpr std::string_view SignatureField = "signature=";

struct KeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct ContextFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Context = std::unique_ptr<EVP_MD_CTX, ContextFree>;

std::string base64(const unsigned char* bytes, std::size_t size) {
    // Four characters per started group of 3 bytes, padding included: 32 key bytes give 4 * 11 =
    // 44 characters.
    std::string out(4 * ((size + 2) / 3), '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes,
                            static_cast<int>(size));
    out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return out;
}

std::optional<std::vector<unsigned char>> unbase64(std::string_view text) {
    // EVP_DecodeBlock needs whole 4-character groups, and an empty text is refused as well.
    if (text.empty() || text.size() % 4 != 0) return std::nullopt;
    std::vector<unsigned char> out(text.size() / 4 * 3);
    int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                            static_cast<int>(text.size()));
    if (n < 0) return std::nullopt;
    // EVP_DecodeBlock counts each '=' as a zero byte, giving 3 bytes per group, so the padding
    // bytes are cut off: a 44-character key text ending in one '=' gives 33 - 1 = 32 bytes.
    std::size_t padding = text.ends_with("==") ? 2 : text.ends_with("=") ? 1 : 0;
    out.resize(static_cast<std::size_t>(n) - padding);
    return out;
}

// A file's bytes mapped for reading, so a large package is never copied into memory.
class MappedFile {
public:
    explicit MappedFile(const fs::path& file) {
        // O_NONBLOCK keeps the open from waiting on a FIFO; the S_ISREG test below then accepts
        // only a regular file.
        int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) return;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
            m_size = static_cast<std::size_t>(st.st_size);
            m_ok = true;
            // An empty file counts as ok with no mapping, because mmap refuses a zero length.
            if (m_size > 0) {
                // The mapping stays readable after the descriptor is closed below.
                void* data = ::mmap(nullptr, m_size, PROT_READ, MAP_PRIVATE, fd, 0);
                if (data == MAP_FAILED)
                    m_ok = false;
                else
                    m_data = static_cast<const unsigned char*>(data);
            }
        }
        ::close(fd);
    }
    ~MappedFile() {
        if (m_data) ::munmap(const_cast<unsigned char*>(m_data), m_size);
    }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    bool ok() const { return m_ok; }
    const unsigned char* data() const {
        static const unsigned char empty = 0;
        // Never null, so OpenSSL gets a valid pointer even for an empty file.
        return m_data ? m_data : &empty;
    }
    std::size_t size() const { return m_size; }

private:
    const unsigned char* m_data = nullptr;
    std::size_t m_size = 0;
    bool m_ok = false;
};

Error opensslError(const std::string& what) {
    // OpenSSL failures are reported as EINVAL together with a message.
    return Error{EINVAL, what};
}

// True when `sig` is the Ed25519 signature of the bytes under the base64 public key.
bool verifyBytes(std::string_view publicKeyBase64, const std::vector<unsigned char>& sig,
                 const unsigned char* data, std::size_t size) {
    auto raw = unbase64(publicKeyBase64);
    // Keys or signatures of the wrong length are refused before OpenSSL is called.
    if (!raw || raw->size() != KeyBytes || sig.size() != SignatureBytes) return false;
    Key key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, raw->data(), raw->size()));
    Context context(EVP_MD_CTX_new());
    if (!key || !context) return false;
    // Ed25519 takes no separate digest, so the digest argument is null and the whole message is
    // verified in one call.
    if (EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    return EVP_DigestVerify(context.get(), sig.data(), sig.size(), data, size) == 1;
}

// The signature of the bytes with the private key in `privateFile`.
Result<std::string> signBytes(const fs::path& privateFile, const unsigned char* data,
                              std::size_t size) {
    std::FILE* in = std::fopen(privateFile.c_str(), "r");
    if (!in) return errorFromErrno(errno, privateFile);
    Key key(PEM_read_PrivateKey(in, nullptr, nullptr, nullptr));
    std::fclose(in);
    // A PEM key of any other type is refused rather than used.
    if (!key || EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519)
        return opensslError(privateFile.string() + " holds no Ed25519 private key");
    Context context(EVP_MD_CTX_new());
    unsigned char sig[SignatureBytes];
    // EVP_DigestSign writes the signature's length back through sigSize.
    std::size_t sigSize = sizeof sig;
    if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestSign(context.get(), sig, &sigSize, data, size) != 1)
        return opensslError("cannot sign with " + privateFile.string());
    return std::string(reinterpret_cast<char*>(sig), sigSize);
}

// The fields of a statement's text: its header line, then each field once, in order.
std::optional<ReleaseStatement> parseStatement(std::string_view text) {
    std::vector<std::string> lines = splitLines(text);
    // Only the header followed by exactly three fields, in the order file, version, sha256, is
    // accepted.
    if (lines.size() != 4 || lines[0] != StatementHeader) return std::nullopt;
    const char* keys[] = {"file=", "version=", "sha256="};
    std::string values[3];
    for (int i = 0; i < 3; ++i) {
        if (!lines[i + 1].starts_with(keys[i])) return std::nullopt;
        values[i] = lines[i + 1].substr(std::string_view(keys[i]).size());
    }
    return ReleaseStatement{values[0], values[1], values[2]};
}

} // namespace

bool verifyFileSignature(const fs::path& file, const fs::path& signature,
                         std::string_view publicKeyBase64) {
    auto sig = readFileBytes(signature);
    // The signature file must be exactly 64 bytes; otherwise the check fails before the package is
    // mapped.
    if (!sig || sig->size() != SignatureBytes) return false;
    MappedFile bytes(file);
    if (!bytes.ok()) return false;
    return verifyBytes(publicKeyBase64, std::vector<unsigned char>(sig->begin(), sig->end()),
                       bytes.data(), bytes.size());
}

Result<std::string> generateSigningKey(const fs::path& privateFile) {
    EVP_PKEY* made = nullptr;
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(
        EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr), EVP_PKEY_CTX_free);
    if (!context || EVP_PKEY_keygen_init(context.get()) != 1 ||
        EVP_PKEY_keygen(context.get(), &made) != 1)
        return opensslError("cannot make an Ed25519 key");
    Key key(made);
    // O_EXCL makes creation fail when the file already exists, so an existing key is never
    // overwritten; mode 0600 leaves it to its owner.
    int fd = ::open(privateFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return errorFromErrno(errno, privateFile);
    // From here on, fdopen's stream owns fd and fclose closes it.
    std::FILE* out = ::fdopen(fd, "w");
    if (!out) {
        ::close(fd);
        return errorFromErrno(errno, privateFile);
    }
    bool written = PEM_write_PrivateKey(out, key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1;
    // fclose always runs, and a failed close, such as an unflushed buffer, counts as a failed
    // write.
    if (std::fclose(out) != 0 || !written)
        return Error{EIO, "cannot write " + privateFile.string()};
    unsigned char raw[KeyBytes];
    std::size_t size = sizeof raw;
    // The public key is read from the key in memory, not from the file just written.
    if (EVP_PKEY_get_raw_public_key(key.get(), raw, &size) != 1)
        return opensslError("cannot read the public key");
    return base64(raw, size);
}

Result<void> signFile(const fs::path& privateFile, const fs::path& file) {
    MappedFile bytes(file);
    // Any mapping failure is reported as ENOENT, whatever its cause.
    if (!bytes.ok()) return errorFromErrno(ENOENT, file);
    auto sig = signBytes(privateFile, bytes.data(), bytes.size());
    if (!sig) return sig.error();
    fs::path target = file;
    target += ".sig";
    // The raw 64 signature bytes are written, not their base64.
    return writeFileAtomic(target, *sig);
}

std::string statementText(const ReleaseStatement& statement) {
    // Every line ends with LF; these exact bytes are what signRelease signs and verifyRelease
    // checks again.
    return std::string(StatementHeader) + "\nfile=" + statement.file +
           "\nversion=" + statement.version + "\nsha256=" + statement.sha256 + "\n";
}

Result<std::string> fileSha256(const fs::path& file) {
    MappedFile bytes(file);
    if (!bytes.ok()) return errorFromErrno(ENOENT, file);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    // SHA-256 gives 32 bytes, written as 64 lower-case hexadecimal characters with the high nibble
    // first.
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr) != 1)
        return opensslError("cannot digest " + file.string());
    static const char hex[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < size; ++i) {
        text += hex[digest[i] >> 4];
        text += hex[digest[i] & 15];
    }
    return text;
}

Result<void> signRelease(const fs::path& privateFile, const fs::path& file,
                         const std::string& serverName, const std::string& version) {
    auto sha = fileSha256(file);
    if (!sha) return sha.error();
    // A line break inside a field would change the statement's line count, so parseStatement would
    // refuse the text.
    for (const std::string* field : {&serverName, &version})
        if (field->empty() || field->find_first_of("\r\n") != std::string::npos)
            return Error{EINVAL, "a statement field must be one non-empty line"};
    std::string text = statementText(ReleaseStatement{serverName, version, *sha});
    auto sig =
        signBytes(privateFile, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    if (!sig) return sig.error();
    fs::path target = file;
    target += ".sig";
    // The .sig holds the statement text, then a "signature=" line with the base64 of the 64
    // signature bytes, ending in LF.
    return writeFileAtomic(
        target, text + std::string(SignatureField) +
                    base64(reinterpret_cast<const unsigned char*>(sig->data()), sig->size()) +
                    "\n");
}

StatementCheck verifyRelease(const fs::path& file, const fs::path& signature,
                             std::string_view publicKeyBase64, const std::string& serverName,
                             const std::string& version) {
    auto bytes = readFileBytes(signature);
    if (!bytes || bytes->size() > MaxStatementBytes) return StatementCheck::BadSignature;
    // The last LF that is followed by "signature=" ends the signed text; the text keeps that LF,
    // because statementText ends every line with one.
    std::size_t cut = bytes->rfind(std::string("\n") + std::string(SignatureField));
    if (cut == std::string::npos) return StatementCheck::BadSignature;
    std::string text = bytes->substr(0, cut + 1);
    // The rest is the base64 signature, and one trailing LF is dropped, so a 64-byte signature
    // arrives as 88 characters.
    std::string sigLine = bytes->substr(cut + 1 + SignatureField.size());
    if (sigLine.ends_with("\n")) sigLine.pop_back();
    auto sig = unbase64(sigLine);
    // The signature is verified before the text is parsed, so text that isn't signed is never
    // interpreted.
    if (!sig || !verifyBytes(publicKeyBase64, *sig,
                             reinterpret_cast<const unsigned char*>(text.data()), text.size()))
        return StatementCheck::BadSignature;
    auto statement = parseStatement(text);
    if (!statement) return StatementCheck::BadSignature;
    // Checked in the order file, version, content; the first mismatch decides the answer.
    if (statement->file != serverName) return StatementCheck::OtherFile;
    if (statement->version != version) return StatementCheck::OtherVersion;
    // The package is hashed last, only after the statement is genuine and names this file and
    // version; an unreadable file counts as OtherContent.
    auto sha = fileSha256(file);
    if (!sha || *sha != statement->sha256) return StatementCheck::OtherContent;
    return StatementCheck::Valid;
}

} // namespace veskar
