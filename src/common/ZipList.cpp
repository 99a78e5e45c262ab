#include "common/ZipList.h"

#include "common/TextFile.h"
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
    void operator()(zip_t* z) const { zip_discard(z); }
};
struct MemberClose {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

Error damaged(const std::filesystem::path& path, const std::string& why) {
    return Error{EILSEQ, why + ": " + path.string()};
}

// Opens the archive from a regular file only: a FIFO or device in a list's place would
// block the load for ever.
Result<std::unique_ptr<zip_t, ArchiveClose>> openArchive(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errorFromErrno(errno, path);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return damaged(path, "not a regular file");
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    int error = 0;
    zip_t* archive = zip_fdopen(fd, ZIP_RDONLY, &error);
    if (!archive) {
        ::close(fd);
        return damaged(path, "not a ZIP archive");
    }
    return std::unique_ptr<zip_t, ArchiveClose>(archive);
}

constexpr std::size_t PieceSize = 256 * 1024;

// Counts the text against the limit and hands it on.
struct TextSink {
    std::uint64_t& total;
    std::uint64_t maxBytes;
    bool& tooLarge;
    const std::function<void(std::string_view)>& onPiece;
    bool give(const unsigned char* data, std::size_t size) {
        total += size;
        if (total > maxBytes) {
            tooLarge = true;
            return false;
        }
        onPiece(std::string_view(reinterpret_cast<const char*>(data), size));
        return true;
    }
};

bool readMember(zip_t* archive, zip_uint64_t index, TextSink& sink) {
    std::unique_ptr<zip_file_t, MemberClose> member(zip_fopen_index(archive, index, 0));
    if (!member) return false;
    thread_local std::unique_ptr<unsigned char[]> buffer(new unsigned char[PieceSize]);
    for (;;) {
        zip_int64_t n = zip_fread(member.get(), buffer.get(), PieceSize);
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
    zip_t* z = archive->get();
    if (zip_set_default_password(z, password.c_str()) != 0) return damaged(path, "no password");
    zip_int64_t count = zip_get_num_entries(z, 0);
    // The declared sizes only guide the first allocation, never beyond the limit; the text
    // grows as data really arrives.
    zip_uint64_t declared = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        if (zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st) == 0 &&
            (st.valid & ZIP_STAT_SIZE))
            declared += st.size;
    }
    if (declared > maxBytes) return damaged(path, "list larger than the limit");
    onSize(declared);
    std::uint64_t total = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        bool tooLarge = false;
        TextSink sink{total, maxBytes, tooLarge, onPiece};
        if (!readMember(z, static_cast<zip_uint64_t>(i), sink))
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
    return ansiBufferToUtf8(std::move(content));
}

std::vector<std::string> ReadZipList(const std::filesystem::path& path, const std::string& password,
                                     std::uint64_t maxBytes) {
    auto text = readZipListText(path, password, maxBytes);
    return text ? splitLines(*text) : std::vector<std::string>{};
}

} // namespace veskar
