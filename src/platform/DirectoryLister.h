#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace veskar::platform {

enum class EntryKind {
    Directory, // a real folder, never a link to one
    Regular,   // a regular file
    Other,     // links, FIFOs, devices, sockets: listed, never opened or followed
};

struct DirEntry {
    std::string name;
    EntryKind kind = EntryKind::Other;
    std::uint64_t size = 0; // filled for regular files when sizes were asked for
};

// Calls `visit` for each entry of `folder` in the order the file system lists them, "." and
// ".." left out; `visit` returns false to stop early. Returns false when the folder can't be
// opened. Sizes cost one stat per file, so they are read only when `wantSizes` is set.
bool listDirectory(const std::filesystem::path& folder, bool wantSizes,
                   const std::function<bool(const DirEntry&)>& visit);

} // namespace veskar::platform
