#include "common/ZipList.h"

#include "platform/Gb18030.h"
#include "common/TextFile.h"

#include <zip.h>

#include <memory>

namespace veskar {

namespace {

struct ArchiveClose {
    void operator()(zip_t* z) const { zip_discard(z); }
};
struct MemberClose {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

bool appendMember(zip_t* archive, zip_uint64_t index, std::string& out) {
    std::unique_ptr<zip_file_t, MemberClose> member(zip_fopen_index(archive, index, 0));
    if (!member) return false;
    char buffer[65536];
    for (;;) {
        zip_int64_t n = zip_fread(member.get(), buffer, sizeof buffer);
        if (n < 0) return false;
        if (n == 0) return true;
        out.append(buffer, static_cast<size_t>(n));
    }
}

} // namespace

std::optional<std::string> readZipListText(const std::filesystem::path& path,
                                           const std::string& password) {
    int error = 0;
    std::unique_ptr<zip_t, ArchiveClose> archive(zip_open(path.c_str(), ZIP_RDONLY, &error));
    if (!archive) return std::nullopt;
    if (zip_set_default_password(archive.get(), password.c_str()) != 0) return std::nullopt;
    zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    std::string content;
    zip_uint64_t total = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        if (zip_stat_index(archive.get(), static_cast<zip_uint64_t>(i), 0, &st) == 0 &&
            (st.valid & ZIP_STAT_SIZE))
            total += st.size;
    }
    content.reserve(static_cast<std::size_t>(total));
    for (zip_int64_t i = 0; i < count; ++i)
        if (!appendMember(archive.get(), static_cast<zip_uint64_t>(i), content))
            return std::nullopt;
    return ansiBufferToUtf8(std::move(content));
}

std::vector<std::string> ReadZipList(const std::filesystem::path& path,
                                     const std::string& password) {
    auto text = readZipListText(path, password);
    return text ? splitLines(*text) : std::vector<std::string>{};
}

} // namespace veskar
