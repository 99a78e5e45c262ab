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

bool appendMember(zip_t* archive, zip_uint64_t index, std::string& out, std::uint64_t maxBytes,
                  bool& tooLarge) {
    std::unique_ptr<zip_file_t, MemberClose> member(zip_fopen_index(archive, index, 0));
    if (!member) return false;
    char buffer[65536];
    for (;;) {
        zip_int64_t n = zip_fread(member.get(), buffer, sizeof buffer);
        if (n < 0) return false;
        if (n == 0) return true;
        if (out.size() + static_cast<std::uint64_t>(n) > maxBytes) {
            tooLarge = true;
            return false;
        }
        out.append(buffer, static_cast<size_t>(n));
    }
}

} // namespace

Result<std::string> readZipListText(const std::filesystem::path& path, const std::string& password,
                                    std::uint64_t maxBytes) {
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
    std::string content;
    content.reserve(static_cast<std::size_t>(declared));
    for (zip_int64_t i = 0; i < count; ++i) {
        bool tooLarge = false;
        if (!appendMember(z, static_cast<zip_uint64_t>(i), content, maxBytes, tooLarge))
            return damaged(path, tooLarge ? "list larger than the limit"
                                          : "damaged, or the password does not open it");
    }
    return ansiBufferToUtf8(std::move(content));
}

std::vector<std::string> ReadZipList(const std::filesystem::path& path, const std::string& password,
                                     std::uint64_t maxBytes) {
    auto text = readZipListText(path, password, maxBytes);
    return text ? splitLines(*text) : std::vector<std::string>{};
}

} // namespace veskar
