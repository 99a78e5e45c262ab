/*
 * Reads a password-protected ZIP list as text under a size limit, member by member in archive
 * order. openArchive opens a regular file for libzip and keeps a duplicate descriptor, on which
 * findRawMembers scans the same file. A member that libzip describes just as the scan found it is
 * decrypted and inflated by readRawMember, and any other member is read through libzip. Both paths
 * feed a TextSink whose running total spans all members. readZipListText gathers the pieces and
 * converts GB18030 to UTF-8, and ReadZipList splits the result into lines.
 */
#include "common/ZipList.h"

#include "common/TextFile.h"
#include "common/ZipRawMember.h"
#include "platform/Gb18030.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <memory>

namespace veskar {

namespace {

struct ArchiveClose {
    // zip_discard closes the archive without writing anything back.
    void operator()(zip_t* z) const { zip_discard(z); }
};
struct MemberClose {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

// EILSEQ marks each failure that concerns the file's content rather than a system call.
Error damaged(const std::filesystem::path& path, const std::string& why) {
    return Error{EILSEQ, why + ": " + path.string()};
}

struct OpenArchive {
    std::unique_ptr<zip_t, ArchiveClose> archive;
    int fd; // a descriptor of our own for the direct reads
    OpenArchive(zip_t* z, int ownFd) : archive(z), fd(ownFd) {}
    // The moved-from object's descriptor becomes -1, so only one destructor closes it.
    OpenArchive(OpenArchive&& other) noexcept : archive(std::move(other.archive)), fd(other.fd) {
        other.fd = -1;
    }
    OpenArchive& operator=(OpenArchive&&) = delete;
    ~OpenArchive() {
        if (fd >= 0) ::close(fd);
    }
};

// Opens the archive from a regular file only: a FIFO or device in a list's place would
// block the load for ever.
Result<OpenArchive> openArchive(const std::filesystem::path& path) {
    // O_NONBLOCK keeps open from waiting on a FIFO with no writer; it is cleared once the file is
    // known to be regular.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errorFromErrno(errno, path);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return damaged(path, "not a regular file");
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // zip_fdopen takes fd over, so the direct reads need a descriptor of their own to pread from.
    int ownFd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (ownFd < 0) {
        int e = errno;
        ::close(fd);
        return errorFromErrno(e, path);
    }
    int error = 0;
    zip_t* archive = zip_fdopen(fd, ZIP_RDONLY, &error); // takes `fd` over when it succeeds
    // When zip_fdopen fails it has not taken fd, so both descriptors are closed here.
    if (!archive) {
        ::close(fd);
        ::close(ownFd);
        return damaged(path, "not a ZIP archive");
    }
    return OpenArchive(archive, ownFd);
}

// True when libzip sees the member as the direct reader found it.
bool describedAlike(zip_t* archive, zip_uint64_t index, const RawMemberPlace& place) {
    zip_stat_t st;
    const zip_uint64_t needed = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC |
                                ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD;
    // A member whose size, compressed size, CRC, method or encryption libzip cannot state is left
    // to libzip.
    if (zip_stat_index(archive, index, 0, &st) != 0 || (st.valid & needed) != needed) return false;
    // Only traditional PKWARE encryption matches an encrypted place; any other method libzip
    // reports makes the member fall back.
    auto encryption = place.encrypted() ? ZIP_EM_TRAD_PKWARE : ZIP_EM_NONE;
    return place.readable() && st.size == place.size && st.comp_size == place.compressedSize &&
           st.crc == place.crc && st.comp_method == place.method &&
           st.encryption_method == encryption;
}

constexpr std::size_t PieceSize = 256 * 1024;

// Counts the text against the limit and hands it on.
struct TextSink {
    std::uint64_t& total;
    std::uint64_t maxBytes;
    bool& tooLarge;
    const std::function<void(std::string_view)>& onPiece;
    bool give(const unsigned char* data, std::size_t size) {
        // total is shared by every member's sink, so maxBytes bounds the whole list, and the piece
        // that crosses the limit is not handed on.
        total += size;
        if (total > maxBytes) {
            tooLarge = true;
            return false;
        }
        onPiece(std::string_view(reinterpret_cast<const char*>(data), size));
        return true;
    }
};

// Reads a member through libzip, for what the direct reader leaves to it.
bool readMember(zip_t* archive, zip_uint64_t index, TextSink& sink) {
    std::unique_ptr<zip_file_t, MemberClose> member(zip_fopen_index(archive, index, 0));
    if (!member) return false;
    // The buffer is allocated once per thread and reused by every later call on that thread.
    thread_local std::unique_ptr<unsigned char[]> buffer(new unsigned char[PieceSize]);
    for (;;) {
        zip_int64_t n = zip_fread(member.get(), buffer.get(), PieceSize);
        // A negative count is a libzip read failure; a refused piece from the sink also ends the
        // read as a failure.
        if (n < 0) return false;
        if (n == 0) return true;
        if (!sink.give(buffer.get(), static_cast<std::size_t>(n))) return false;
    }
}

} // namespace

Result<void> forEachZipListPiece(const std::filesystem::path& path, const std::string& password,
                                 std::uint64_t maxBytes,
                                 const std::function<void(std::uint64_t)>& onSize,
                                 const std::function<void(std::string_view)>& onPiece) {
    auto archive = openArchive(path);
    if (!archive) return archive.error();
    zip_t* z = archive->archive.get();
    // The default password applies to every member opened afterwards, on both reading paths.
    if (zip_set_default_password(z, password.c_str()) != 0) return damaged(path, "no password");
    zip_int64_t count = zip_get_num_entries(z, 0);
    // The declared sizes only guide the first allocation, never beyond the limit; the text
    // grows as data really arrives.
    zip_uint64_t declared = 0;
    // Members whose size libzip cannot state add nothing, so declared may be below the real text;
    // it only sizes the first reservation.
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        if (zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st) == 0 &&
            (st.valid & ZIP_STAT_SIZE))
            declared += st.size;
    }
    // Refusing here reads no member at all when the declared sizes already pass the limit.
    if (declared > maxBytes) return damaged(path, "list larger than the limit");
    onSize(declared);
    // libzip has checked the archive's structure; members it describes alike are read
    // directly, the others through it.
    auto places = findRawMembers(archive->fd);
    // When the scan and libzip disagree on the member count, or the scan found nothing, every
    // member is read through libzip.
    if (places.size() != static_cast<std::size_t>(count)) places.clear();
    std::uint64_t total = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        bool tooLarge = false;
        // A fresh sink per member resets tooLarge while keeping the shared total.
        TextSink sink{total, maxBytes, tooLarge, onPiece};
        auto index = static_cast<zip_uint64_t>(i);
        const RawMemberPlace* place = nullptr;
        // A member without a place, such as one with ZIP64 sizes, or one described differently
        // goes through libzip.
        if (!places.empty() && places[index] && describedAlike(z, index, *places[index]))
            place = &*places[index];
        bool read = place ? readRawMember(archive->fd, *place, password,
                                          [&](const unsigned char* data, std::size_t size) {
                                              return sink.give(data, size);
                                          })
                          : readMember(z, index, sink);
        // Both readers only report false, so tooLarge chooses between the two messages.
        if (!read)
            return damaged(path, tooLarge ? "list larger than the limit"
                                          : "damaged, or the password does not open it");
    }
    return {};
}

Result<std::string> readZipListText(const std::filesystem::path& path, const std::string& password,
                                    std::uint64_t maxBytes) {
    std::string content;
    auto read = forEachZipListPiece(
        path, password, maxBytes,
        [&](std::uint64_t declared) { content.reserve(static_cast<std::size_t>(declared)); },
        [&](std::string_view piece) { content.append(piece); });
    if (!read) return read.error();
    // Conversion runs only after every member was read; on a failure no partial text is returned.
    return ansiBufferToUtf8(std::move(content));
}

std::vector<std::string> ReadZipList(const std::filesystem::path& path, const std::string& password,
                                     std::uint64_t maxBytes) {
    auto text = readZipListText(path, password, maxBytes);
    // Every error becomes an empty vector, which looks the same as an empty list.
    return text ? splitLines(*text) : std::vector<std::string>{};
}

} // namespace veskar
