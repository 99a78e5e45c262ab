#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace veskar {

// The known-file lists in load order: lib\LibExt0.db to LibExt35.db (digest buckets by first
// character), data\lib66.dat (digests), data\lib67.dat and lib\LibExt37.db (path entries).
// All are encoded lists read with the console's list seed.
const std::vector<std::string>& knownFileListNames();

// Where each kind of list stands in that order.
inline constexpr std::size_t DigestBucketCount = 36; // 0 to 35
inline constexpr std::size_t DigestListIndex = 36;
inline constexpr std::size_t KnownPathListIndex = 37;
inline constexpr std::size_t ExtraPathListIndex = 38;

// The bucket of a digest text's first character: 0 to 9 for the digits, 10 to 35 for the
// letters A to Z; -1 for anything else.
int digestBucketOf(char first);

} // namespace veskar
