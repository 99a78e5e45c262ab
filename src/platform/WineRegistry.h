#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace veskar::platform {

// One registry file of a Wine prefix (user.reg, system.reg) in Wine's text format: "[key]"
// lines (with "\\" for each backslash of the key's name) followed by "name"=value lines;
// string values, plain ("...") or expandable (str(2):"..."), are kept with their escapes
// undone. Key and value names are compared without regard to ASCII case.
class WineRegistryFile {
public:
    static WineRegistryFile load(const std::filesystem::path& file);
    static WineRegistryFile parse(std::string_view text);

    // The string value `name` of `key` ("Software\Microsoft\..."), if there is one.
    std::optional<std::string> value(std::string_view key, std::string_view name) const;
    bool empty() const { return m_values.empty(); }

private:
    std::map<std::string, std::string> m_values; // "KEY\0NAME" in upper case -> value
};

// The folders a Wine prefix gives the shell, in Windows form without trailing backslash, by
// their classic CSIDL number, with the environment variables of the prefix expanded; and the
// user's temporary folder. Only what the prefix's registry names is here.
struct PrefixFolders {
    std::map<int, std::string> byCsidl;
    std::optional<std::string> temp;
};
PrefixFolders readPrefixFolders(const std::filesystem::path& prefix);

// The longest value, in UTF-16 units as Windows counts characters, that an environment
// variable or a folder read from a prefix may have. A longer one (as written or once
// expanded) is dropped with a warning, so a crafted registry can't make expansion grow.
inline constexpr std::size_t MaxPrefixValueLength = 32767;

// The same folders from the two registry files already read; `warn` hears each value that
// was dropped. readPrefixFolders warns on stderr.
PrefixFolders prefixFoldersOf(const WineRegistryFile& user, const WineRegistryFile& system,
                              const std::function<void(const std::string&)>& warn);

// The drive types a prefix's registry gives (Software\Wine\Drives, "d:"="cdrom").
std::map<char, std::string> readPrefixDriveTypes(const std::filesystem::path& prefix);

} // namespace veskar::platform
