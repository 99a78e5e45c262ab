/*
 * Builds, once, the fixed known-file list paths in load order, and maps a digest text's first
 * character to its bucket number.
 */
#include "common/KnownFileLayout.h"

namespace veskar {

const std::vector<std::string>& knownFileListNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> list;
        for (std::size_t n = 0; n < DigestBucketCount; ++n)
            list.push_back("lib\\LibExt" + std::to_string(n) + ".db");
        list.push_back("data\\lib66.dat");
        list.push_back("data\\lib67.dat");
        list.push_back("lib\\LibExt37.db");
        return list;
    }();
    return names;
}

int digestBucketOf(char first) {
    if (first >= '0' && first <= '9') return first - '0';
    if (first >= 'A' && first <= 'Z') return 10 + (first - 'A');
    return -1;
}

} // namespace veskar
