#include "scanner/StoreCache.h"

#include "common/ErrnoText.h"
#include "common/StoreLayout.h"
#include "platform/AtomicFile.h"
#include "platform/ProgramFolder.h"
#include "scanner/StoreImage.h"

#include <openssl/evp.h>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace veskar::scanner {

namespace fs = std::filesystem;
using platform::UniqueFd;

namespace {

constexpr const char* CacheName = "SignatureStore.cache";
constexpr std::size_t StampBlock = 4096;
// The user's cache folder holds one file a program folder: the prefix, 16 hex digits, the
// suffix.
constexpr std::string_view UserCachePrefix = "SignatureStore-";
constexpr std::string_view UserCacheSuffix = ".cache";
constexpr std::size_t UserCacheDigits = 16;
// A file there whose program folder can't be read from it is removed once it is this old.
constexpr auto AbandonedAfter = std::chrono::hours(24 * 30);

std::string sha256(std::string_view text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(text.data(), text.size(), digest, &size, EVP_sha256(), nullptr);
    return std::string(reinterpret_cast<const char*>(digest), size);
}

std::string hexOf(std::string_view bytes) {
    static constexpr char Digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char b : bytes) {
        hex.push_back(Digits[b >> 4]);
        hex.push_back(Digits[b & 15]);
    }
    return hex;
}

// The program folder's real path: the user's cache file is named from it and every stamp
// begins with it, so that a cache whose program folder is gone can be told.
fs::path realFolderOf(const fs::path& programFolder) {
    std::error_code ec;
    fs::path real = fs::weakly_canonical(programFolder, ec);
    if (ec) real = fs::absolute(programFolder, ec);
    return real;
}

// A folder this user owns and nobody else may write into, so that nobody else can put a
// file in the cache's place or swap it while it is written.
bool isPrivateFolder(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 022) == 0;
}

// The program folder's "Temp" when this user may write there and nobody else may; an error
// when the program folder has no "Temp" at all.
Result<std::optional<StoreCachePlace>> programTempPlace(const fs::path& programFolder) {
    fs::path temp = programFolder / "Temp";
    UniqueFd fd(::open(temp.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid() && (errno == ENOENT || errno == ENOTDIR))
        return Error{errno, "No folder " + temp.string() + ": the lists are not cached"};
    if (!fd.valid() || !isPrivateFolder(fd.get()) ||
        ::faccessat(AT_FDCWD, temp.c_str(), W_OK, AT_EACCESS) != 0)
        return std::optional<StoreCachePlace>();
    return std::optional<StoreCachePlace>(
        StoreCachePlace{std::move(fd), CacheName, temp / CacheName});
}

Result<StoreCachePlace> userCachePlace(const fs::path& programFolder) {
    fs::path base;
    if (const char* value = std::getenv("XDG_CACHE_HOME"); value && *value == '/')
        base = value;
    else if (const char* home = std::getenv("HOME"); home && *home == '/')
        base = fs::path(home) / ".cache";
    else
        return Error{ENOENT, "No cache folder: neither XDG_CACHE_HOME nor HOME is set"};
    std::error_code ec;
    fs::create_directories(base, ec);
    fs::path folder = base / "veskar";
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return Error{errno, "Cannot make " + folder.string() + ": " + errnoText(errno)};
    UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid())
        return Error{errno, "Cannot open " + folder.string() + ": " + errnoText(errno)};
    if (!isPrivateFolder(fd.get()))
        return Error{EPERM, folder.string() + " belongs to another user or is open to others"};
    std::string name = std::string(UserCachePrefix) +
                       hexOf(sha256(realFolderOf(programFolder).string()).substr(0, 8)) +
                       std::string(UserCacheSuffix);
    return StoreCachePlace{std::move(fd), name, folder / name};
}

void appendNumber(std::string& out, std::uint64_t n) {
    out.append(reinterpret_cast<const char*>(&n), sizeof n);
}

void appendText(std::string& out, std::string_view text) {
    appendNumber(out, text.size());
    out.append(text);
}

// What the stamp notes of one list file: its kind, size, times, inode and the digests of its
// first and last 4 KiB; or the errno that kept it from being opened.
void stampFile(std::string& stamp, const fs::path& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat st {};
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0) {
        appendNumber(stamp, 0);
        appendNumber(stamp, static_cast<std::uint64_t>(errno));
        return;
    }
    appendNumber(stamp, 1);
    for (auto n : {std::uint64_t(st.st_mode), std::uint64_t(st.st_size), std::uint64_t(st.st_dev),
                   std::uint64_t(st.st_ino), std::uint64_t(st.st_mtim.tv_sec),
                   std::uint64_t(st.st_mtim.tv_nsec), std::uint64_t(st.st_ctim.tv_sec),
                   std::uint64_t(st.st_ctim.tv_nsec)})
        appendNumber(stamp, n);
    if (!S_ISREG(st.st_mode)) return;
    char block[StampBlock];
    for (off_t at : {off_t{0}, std::max<off_t>(0, st.st_size - off_t{StampBlock})}) {
        ssize_t got = ::pread(fd.get(), block, sizeof block, at);
        appendNumber(stamp, got < 0 ? ~std::uint64_t{0} : XXH3_64bits(block, std::size_t(got)));
    }
}

std::string stampOf(const fs::path& programFolder, const StoreOptions& options) {
    std::string stamp;
    appendText(stamp, realFolderOf(programFolder).string());
    appendText(stamp, sha256("veskar store cache\n" + options.zipPassword));
    appendNumber(stamp, options.maxListBytes);
    for (const StoreFile& file : signatureStoreFiles()) {
        if (file.form != StoredForm::Zip) continue;
        appendText(stamp, file.name);
        stampFile(stamp, platform::programFile(programFolder, file.name));
    }
    return stamp;
}

// A mapped cache file, unmapped when the last list that views it goes.
struct Mapping {
    void* base = MAP_FAILED;
    std::size_t size = 0;
    Mapping() = default;
    Mapping(const Mapping&) = delete;
    Mapping& operator=(const Mapping&) = delete;
    ~Mapping() {
        if (base != MAP_FAILED) ::munmap(base, size);
    }
};

// Opens the cache file when it is one this user wrote: a regular file of theirs that nobody
// else may read or write.
UniqueFd openOwnFile(int folder, const std::string& name, struct stat& st) {
    UniqueFd fd(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_uid != ::geteuid() || (st.st_mode & 077) != 0)
        return UniqueFd{};
    return fd;
}

// Maps a cache file this user wrote; nothing when there is none or it is not trusted.
std::shared_ptr<Mapping> mapOwnFile(int folder, const std::string& name) {
    struct stat st {};
    UniqueFd fd = openOwnFile(folder, name, st);
    if (!fd.valid() || st.st_size <= 0 || std::uint64_t(st.st_size) > SIZE_MAX) return nullptr;
    auto mapping = std::make_shared<Mapping>();
    mapping->size = static_cast<std::size_t>(st.st_size);
    mapping->base = ::mmap(nullptr, mapping->size, PROT_READ, MAP_PRIVATE, fd.get(), 0);
    if (mapping->base == MAP_FAILED) return nullptr;
    return mapping;
}

bool isUserCacheName(std::string_view name) {
    if (name.size() != UserCachePrefix.size() + UserCacheDigits + UserCacheSuffix.size() ||
        !name.starts_with(UserCachePrefix) || !name.ends_with(UserCacheSuffix))
        return false;
    std::string_view digits = name.substr(UserCachePrefix.size(), UserCacheDigits);
    return digits.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// The program folder a cache file was built for: the text its stamp begins with.
std::optional<fs::path> builtForOf(int folder, const std::string& name) {
    auto mapping = mapOwnFile(folder, name);
    if (!mapping) return std::nullopt;
    auto stamp = storeImageStamp({static_cast<const char*>(mapping->base), mapping->size});
    std::uint64_t size = 0;
    if (!stamp || stamp->size() < sizeof size) return std::nullopt;
    std::memcpy(&size, stamp->data(), sizeof size);
    if (size == 0 || size > stamp->size() - sizeof size) return std::nullopt;
    fs::path builtFor(stamp->substr(sizeof size, size));
    if (!builtFor.is_absolute()) return std::nullopt;
    return builtFor;
}

// A cache file in the user's cache folder that no program folder will open again: its
// program folder is gone, or it can't be read as a cache of this version (an older one's, or
// one cut off) and has not been written for a month.
bool isAbandoned(int folder, const std::string& name) {
    if (auto builtFor = builtForOf(folder, name)) {
        struct stat st {};
        return ::lstat(builtFor->c_str(), &st) != 0 && errno == ENOENT;
    }
    struct stat st {};
    if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_uid != ::geteuid())
        return false;
    auto written = std::chrono::system_clock::from_time_t(st.st_mtim.tv_sec);
    return std::chrono::system_clock::now() - written > AbandonedAfter;
}

} // namespace

Result<StoreCachePlace> storeCachePlace(const fs::path& programFolder) {
    auto temp = programTempPlace(programFolder);
    if (!temp) return temp.error();
    if (*temp) return std::move(**temp);
    return userCachePlace(programFolder);
}

StoreCache::StoreCache(const fs::path& programFolder, const StoreOptions& options)
    : m_place(storeCachePlace(programFolder)), m_stamp(stampOf(programFolder, options)),
      m_folder(programFolder.string()) {}

bool StoreCache::open(SignatureStore& store, std::vector<std::string>& warnings) const {
    if (!m_place) return false;
    auto mapping = mapOwnFile(m_place->folder.get(), m_place->name);
    if (!mapping) return false;
    std::string_view image(static_cast<const char*>(mapping->base), mapping->size);
    return readStoreImage(image, mapping, m_stamp, m_folder, store, warnings) ==
           StoreImageFault::None;
}

void StoreCache::remove() const {
    if (!m_place) return;
    struct stat st {};
    if (::fstatat(m_place->folder.get(), m_place->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(st.st_mode) && st.st_uid == ::geteuid())
        ::unlinkat(m_place->folder.get(), m_place->name.c_str(), 0);
}

Result<void> StoreCache::write(const SignatureStore& store,
                               std::span<const std::string> warnings) const {
    if (!m_place) return m_place.error();
    int folder = m_place->folder.get();
    // What an earlier write that was cut off left behind.
    platform::removeStaleTemporariesAt(folder, [&](std::string_view name) {
        return platform::isTemporaryOf(name, m_place->name);
    });
    // The stale cache goes first: renaming over it would make the file system write the new
    // one back before the rename returns (ext4 does so to keep replaced files whole), which
    // costs the first load after an update tens of milliseconds for nothing. A store that has
    // the old file mapped keeps its mapping; a load in between finds no cache and builds one.
    remove();
    // Readable by this user only: the lists come from password-protected files. Not synced:
    // a file that a crash cut off fails its checks and is built again.
    int failed = platform::replaceFileAt(
        folder, m_place->name,
        [&](std::ostream& out) { return writeStoreImage(out, m_stamp, m_folder, store, warnings); },
        platform::ReplaceOptions{0600, false});
    if (failed)
        return Error{failed, "Cannot write " + m_place->path.string() + ": " + errnoText(failed)};
    // The user's cache folder is shared by every program folder of this user: the files of
    // those that are gone go with this write. A file that can't be removed stays for the next.
    if (m_place->name != CacheName)
        platform::removeStaleTemporariesAt(folder, [&](std::string_view name) {
            return name != m_place->name && isUserCacheName(name) &&
                   isAbandoned(folder, std::string(name));
        });
    return {};
}

} // namespace veskar::scanner
