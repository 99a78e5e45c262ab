/*
 * Makes a uniquely named folder with mkdtemp and writes binary files into it or anywhere else. On
 * destruction it gives back owner rights to every folder below it and then removes the whole tree,
 * ignoring errors.
 */
#include "TempDir.h"

#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace veskar::test {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "veskar-test-XXXXXX").string();
    // mkdtemp rewrites the XXXXXX in the string's own buffer, so afterwards pattern holds the
    // created folder's path.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    // Folders made unreadable by a test must be opened up again before removal.
    for (auto it = std::filesystem::recursive_directory_iterator(
             m_path, std::filesystem::directory_options::skip_permission_denied, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // Symlinks are skipped so that permissions are never changed on a folder outside the tree.
        if (it->is_directory(ec) && !it->is_symlink(ec))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
    }
    std::filesystem::remove_all(m_path, ec);
}

std::filesystem::path TempDir::write(std::string_view name, std::string_view bytes) const {
    std::filesystem::path file = m_path / name;
    writeAt(file, bytes);
    return file;
}

void TempDir::writeAt(const std::filesystem::path& file, std::string_view bytes) {
    std::filesystem::create_directories(file.parent_path());
    // trunc drops any earlier content; a failed open or write shows up in the stream check after
    // the write.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

std::string readAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    // A file that can't be opened yields an empty string rather than an error.
    out << in.rdbuf();
    return out.str();
}

} // namespace veskar::test
