/*
 * Keeps, for each view, a count per path keyed by its ASCII-uppercased form, all under one mutex.
 * A path added twice stays listed until it is removed twice.
 */
#include "scanner/ListedPaths.h"

#include "platform/AsciiCase.h"

namespace veskar::scanner {

using platform::asciiUpperCopy;

void ListedPaths::add(View view, std::string_view path) {
    std::lock_guard lock(m_mutex);
    ++counts(view)[asciiUpperCopy(path)];
}

void ListedPaths::remove(View view, std::string_view path) {
    std::lock_guard lock(m_mutex);
    auto& c = counts(view);
    auto it = c.find(asciiUpperCopy(path));
    // Removing an unlisted path does nothing. The key is erased once its count falls to zero.
    if (it != c.end() && --it->second <= 0) c.erase(it);
}

void ListedPaths::clear(View view) {
    std::lock_guard lock(m_mutex);
    counts(view).clear();
}

bool ListedPaths::contains(View view, std::string_view path) const {
    std::lock_guard lock(m_mutex);
    return counts(view).count(asciiUpperCopy(path)) != 0;
}

} // namespace veskar::scanner
