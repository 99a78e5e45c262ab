/*
 * Assembles the archive with libzip over a growable memory source rather than a file, so nothing
 * on disk changes until the complete bytes are handed to writeFileAtomic.
 */
#include "tools/ZipListWriter.h"

#include "common/TextFile.h"
#include "platform/Gb18030.h"

#include <zip.h>

#include <cerrno>
#include <memory>

namespace veskar::tools {

namespace {

struct SourceFree {
    void operator()(zip_source_t* s) const { zip_source_free(s); }
};

// The bytes of an archive built in memory.
Result<std::string> archiveBytes(zip_source_t* source) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_source_stat(source, &st) != 0 || zip_source_open(source) != 0)
        return Error{EIO, "cannot read the built archive"};
    // st.size is the archive's length after zip_close; one read of that many bytes must return all
    // of it, else the call fails.
    std::string bytes(static_cast<std::size_t>(st.size), '\0');
    zip_int64_t got = zip_source_read(source, bytes.data(), st.size);
    zip_source_close(source);
    if (got < 0 || static_cast<zip_uint64_t>(got) != st.size)
        return Error{EIO, "cannot read the built archive"};
    return bytes;
}

} // namespace

Result<void> writeZipList(const std::filesystem::path& archive,
                          const std::vector<std::string>& lines, const std::string& password) {
    std::string content;
    for (const auto& line : lines)
        content += utf8ToAnsi(line) + "\r\n";

    // Built in memory, then written by the one atomic writer of the product.
    zip_error_t error;
    zip_error_init(&error);
    std::unique_ptr<zip_source_t, SourceFree> buffer(
        zip_source_buffer_create(nullptr, 0, 0, &error));
    if (!buffer) return Error{EIO, "cannot create " + archive.string()};
    zip_t* zip = zip_open_from_source(buffer.get(), ZIP_TRUNCATE, &error);
    if (!zip) return Error{EIO, "cannot create " + archive.string()};
    // zip_open_from_source takes over the source and zip_close would free it; the extra reference
    // keeps the buffer readable afterwards, and the unique_ptr releases it on every return.
    zip_source_keep(buffer.get()); // it outlives the archive that writes into it
    auto fail = [&](const std::string& what) {
        Error e{EIO, what + ": " + zip_strerror(zip) + ": " + archive.string()};
        zip_discard(zip);
        return e;
    };
    // The member source points at content without copying it (freep 0), so content must stay alive
    // until zip_close, when the data is actually compressed.
    zip_source_t* source = zip_source_buffer(zip, content.data(), content.size(), 0);
    if (!source) return fail("cannot add the list");
    zip_int64_t index = zip_file_add(zip, "list.txt", source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        // A source that zip_file_add did not accept still belongs to the caller and must be freed
        // here.
        zip_source_free(source);
        return fail("cannot add the list");
    }
    if (zip_file_set_encryption(zip, static_cast<zip_uint64_t>(index), ZIP_EM_TRAD_PKWARE,
                                password.c_str()) != 0)
        return fail("cannot encrypt the list");
    if (zip_close(zip) != 0) return fail("cannot write");
    auto bytes = archiveBytes(buffer.get());
    if (!bytes) return bytes.error();
    return writeFileAtomic(archive, *bytes);
}

} // namespace veskar::tools
