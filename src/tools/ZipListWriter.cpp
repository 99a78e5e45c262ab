#include "tools/ZipListWriter.h"

#include "platform/Gb18030.h"

#include <zip.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

namespace veskar::tools {

Result<void> writeZipList(const std::filesystem::path& archive,
                          const std::vector<std::string>& lines, const std::string& password) {
    std::string content;
    for (const auto& line : lines)
        content += utf8ToAnsi(line) + "\r\n";

    std::filesystem::path temporary = archive;
    temporary += ".new";
    std::filesystem::remove(temporary);
    int error = 0;
    zip_t* zip = zip_open(temporary.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!zip) return Error{error, "cannot create " + archive.string()};
    auto fail = [&](const std::string& what) {
        Error e{EIO, what + ": " + zip_strerror(zip) + ": " + archive.string()};
        zip_discard(zip);
        std::filesystem::remove(temporary);
        return e;
    };
    zip_source_t* source = zip_source_buffer(zip, content.data(), content.size(), 0);
    if (!source) return fail("cannot add the list");
    zip_int64_t index = zip_file_add(zip, "list.txt", source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        zip_source_free(source);
        return fail("cannot add the list");
    }
    if (zip_file_set_encryption(zip, static_cast<zip_uint64_t>(index), ZIP_EM_TRAD_PKWARE,
                                password.c_str()) != 0)
        return fail("cannot encrypt the list");
    if (zip_close(zip) != 0) return fail("cannot write");
    std::error_code ec;
    std::filesystem::rename(temporary, archive, ec);
    if (ec) return Error{ec.value(), ec.message() + ": " + archive.string()};
    return {};
}

} // namespace veskar::tools
