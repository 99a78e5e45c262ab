#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace veskar::test {

// A fresh folder below the system's temporary folder, removed with everything in it when
// the object goes away.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(std::string_view name) const { return m_path / name; }

    // Writes `bytes` to the file `name` (folders created as needed) and returns its path.
    std::filesystem::path write(std::string_view name, std::string_view bytes) const;
    // Writes `bytes` to any path, folders created as needed.
    static void writeAt(const std::filesystem::path& file, std::string_view bytes);

private:
    std::filesystem::path m_path;
};

std::string readAll(const std::filesystem::path& path);

} // namespace veskar::test
