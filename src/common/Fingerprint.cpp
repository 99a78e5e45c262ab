#include "common/Fingerprint.h"

#include "common/ListCipher.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

namespace veskar {

namespace {

constexpr std::size_t kBufferSize = 256 * 1024;

// Opens a regular file for reading without blocking on FIFOs and without taking a terminal.
int openRegular(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

struct MdContextFree {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

// The read buffer of this thread's file digests.
std::vector<unsigned char>& readBuffer() {
    thread_local std::vector<unsigned char> buffer(kBufferSize);
    return buffer;
}

// The digest text of `head` (the first `first` bytes of `fd`) and the rest of `fd` read from
// there; nothing when reading fails. Reading ends at the end of the file, or without asking
// once more when a read that fell short reached `size`, the size fstat gave (a file whose
// size says nothing, as in the kernel's pseudo file systems, is read to its end).
std::optional<std::string> digestFrom(int fd, const unsigned char* head, std::size_t first,
                                      bool headShort, std::uint64_t size) {
    thread_local std::unique_ptr<EVP_MD_CTX, MdContextFree> ctx(EVP_MD_CTX_new());
    std::vector<unsigned char>& buffer = readBuffer();
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) != 1 ||
        EVP_DigestUpdate(ctx.get(), head, first) != 1)
        return std::nullopt;
    std::uint64_t offset = first;
    bool lastShort = headShort;
    while (!(lastShort && offset == size)) {
        ssize_t n = ::pread(fd, buffer.data(), buffer.size(), static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        if (EVP_DigestUpdate(ctx.get(), buffer.data(), static_cast<size_t>(n)) != 1)
            return std::nullopt;
        offset += static_cast<std::uint64_t>(n);
        lastShort = static_cast<std::size_t>(n) < buffer.size();
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1) return std::nullopt;
    return HexEncode(std::string_view(reinterpret_cast<const char*>(digest), length));
}

} // namespace

Md5Stream::Md5Stream() : m_ctx(EVP_MD_CTX_new()) {
    EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(m_ctx), EVP_md5(), nullptr);
}

Md5Stream::~Md5Stream() {
    EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(m_ctx));
}

void Md5Stream::update(const void* data, std::size_t size) {
    EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(m_ctx), data, size);
}

std::string Md5Stream::digestText() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(m_ctx), digest, &length);
    return HexEncode(std::string_view(reinterpret_cast<const char*>(digest), length));
}

std::optional<std::string> fileMd5Text(const std::filesystem::path& path) {
    int fd = openRegular(path);
    if (fd < 0) return std::nullopt;
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    auto digest = digestFrom(fd, nullptr, 0, false, 0);
    ::close(fd);
    return digest;
}

const int LookOpenFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC;

int openToLook(int folderFd, const char* name) {
    return ::openat(folderFd, name, LookOpenFlags);
}

FileLook lookAtHead(int fd, const unsigned char* head, long headLength, std::uint64_t digestBelow) {
    FileLook look;
    struct stat st {};
    // The listing said it is a regular file; fstat confirms it for the files read further.
    look.mz = headLength >= 2 && head[0] == 'M' && head[1] == 'Z' && ::fstat(fd, &st) == 0 &&
              S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) < digestBelow;
    if (look.mz) {
        look.stamp = platform::stampFromStat(st); // the fstat of the MZ test, not one more
        const auto length = static_cast<std::size_t>(headLength);
        look.digest = digestFrom(fd, head, length, length < LookHeadSize,
                                 static_cast<std::uint64_t>(st.st_size));
    }
    return look;
}

FileLook lookAtOpenFile(int fd, std::uint64_t digestBelow) {
    // The head has a buffer of its own: the digest reads the rest through readBuffer().
    thread_local unsigned char head[LookHeadSize];
    ssize_t n;
    do {
        n = ::read(fd, head, LookHeadSize);
    } while (n < 0 && errno == EINTR);
    FileLook look = lookAtHead(fd, head, n, digestBelow);
    ::close(fd);
    return look;
}

FileLook lookAtFile(int folderFd, const char* name, std::uint64_t digestBelow) {
    int fd = openToLook(folderFd, name);
    return fd < 0 ? FileLook{} : lookAtOpenFile(fd, digestBelow);
}

std::string FileDigestText(const std::filesystem::path& path, std::string_view fallback) {
    auto digest = fileMd5Text(path);
    return digest ? std::move(*digest) : std::string(fallback);
}

std::string ReducedFingerprint(std::string_view digestText) {
    if (digestText.size() <= ReducedFingerprintPositions.back()) return {};
    std::string key;
    key.reserve(ReducedFingerprintPositions.size());
    for (std::size_t position : ReducedFingerprintPositions)
        key.push_back(digestText[position]);
    return key;
}

bool IsMZFile(const std::filesystem::path& path) {
    int fd = openRegular(path);
    if (fd < 0) return false;
    char head[2];
    ssize_t n;
    do {
        n = ::pread(fd, head, 2, 0);
    } while (n < 0 && errno == EINTR);
    ::close(fd);
    return n == 2 && head[0] == 'M' && head[1] == 'Z';
}

} // namespace veskar
