#pragma once

#include <string>
#include <vector>

namespace veskar::console {

// The known-file lists in load order: lib\LibExt0.db to LibExt35.db (digest buckets by first
// character), data\lib66.dat (digests), data\lib67.dat and lib\LibExt37.db (path entries).
// All are encoded lists read with the console's list seed.
const std::vector<std::string>& knownFileListNames();

} // namespace veskar::console
