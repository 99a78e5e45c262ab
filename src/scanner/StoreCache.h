#pragma once

#include "common/Result.h"
#include "platform/UniqueFd.h"
#include "scanner/SignatureStore.h"

#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace veskar::scanner {

// Where the compiled store of a program folder lives: its folder "Temp" when this user may
// write there and nobody else may, else $XDG_CACHE_HOME/veskar (~/.cache/veskar), named
// from a digest of the program folder's real path; each write there removes the files of
// program folders that are gone. A folder without "Temp" is no installed program folder (an
// update's test load lays the lists out in one): its lists are not cached, so that no
// user's cache folder fills with files nobody opens again.
struct StoreCachePlace {
    platform::UniqueFd folder;
    std::string name;
    std::filesystem::path path; // for messages and tests
};
Result<StoreCachePlace> storeCachePlace(const std::filesystem::path& programFolder);

// The compiled form of the store's ZIP lists (the key tables and name lists, with the
// warnings their reading gave), kept in one file that is mapped and read in place.
//
// The file is stamped with what it was built from: the program folder's real path, each ZIP
// list file's size, times, inode and a digest of its first and last 4 KiB (a ZIP's last
// block holds its central directory, with the CRC of every member), the ZIP password's
// digest and the list size limit (and, when the lists gave warnings, the program folder as
// given, which they name). A file with another stamp, a damaged one, one of another owner or
// one that others may read or write is never used; the next load writes a new one.
class StoreCache {
public:
    // Finds the place and stamps the ZIP list files as they are now, so call it before they
    // are read.
    StoreCache(const std::filesystem::path& programFolder, const StoreOptions& options);

    // Fills the store's ZIP lists from the cache file and appends their warnings; false
    // (and nothing changed) when the file is missing, stale, damaged or not trusted.
    bool open(SignatureStore& store, std::vector<std::string>& warnings) const;
    // Writes the store's ZIP lists and the warnings their reading gave, readable by this
    // user only.
    Result<void> write(const SignatureStore& store, std::span<const std::string> warnings) const;
    // Removes this user's cache file, if there is one.
    void remove() const;

private:
    Result<StoreCachePlace> m_place;
    std::string m_stamp;
    std::string m_folder; // as given: the warnings name the lists by it
};

} // namespace veskar::scanner
