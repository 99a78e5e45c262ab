#pragma once

#include "scanner/SignatureStore.h"

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace veskar::scanner {

// The byte layout of a compiled store file, for this machine only (native byte order):
//
//   header   64 bytes: magic, format version, file size, size and checksum of the record
//   record   the stamp, the program folder as given, the warnings (which name it), and per
//            ZIP list file (in load order) its kind, line
//            count and table sections, each section as offset, size and checksum
//   sections the arrays of the key tables and name lists, each at a multiple of 64 bytes
//
// Every offset and size is checked against the file before use and every section against
// its checksum (XXH3 over 4 MiB chunks, checked on up to four threads, then over the chunks'
// sums), so a damaged or cut-off file reads as no file.
inline constexpr std::uint32_t StoreImageVersion = 1;

// Writes the image of the store's ZIP lists; false when the stream failed.
bool writeStoreImage(std::ostream& out, std::string_view stamp, std::string_view folder,
                     const SignatureStore& store, std::span<const std::string> warnings);

// Why an image was not taken.
enum class StoreImageFault { None, Stale, Damaged };

// Reads an image that lies in memory kept alive by `owner`: on success the store's ZIP lists
// view it in place and its warnings are appended to `warnings`; otherwise nothing changes.
// An image with warnings is taken only for the program folder given as it was then.
StoreImageFault readStoreImage(std::string_view image, const std::shared_ptr<const void>& owner,
                               std::string_view stamp, std::string_view folder,
                               SignatureStore& store, std::vector<std::string>& warnings);

// The stamp an image was written with, when its header and record hold; nothing for a
// damaged image or one of another format version.
std::optional<std::string_view> storeImageStamp(std::string_view image);

} // namespace veskar::scanner
