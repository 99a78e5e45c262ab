/*
 * Loads a shared library, calls one exported function that takes no arguments and returns long,
 * then unloads the library. The result is nothing when the path is no regular file, the library
 * fails to load, the symbol is absent or the call throws.
 */
#include "platform/SharedLibrary.h"

#include <dlfcn.h>

namespace veskar::platform {

std::optional<long> callLibraryEntry(const std::filesystem::path& library,
                                     const std::string& entry) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(library, ec)) return std::nullopt;
    // RTLD_NOW resolves every symbol at load, so a library with unresolved dependencies fails here
    // rather than during the call.
    void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return std::nullopt;
    using Entry = long (*)();
    auto fn = reinterpret_cast<Entry>(::dlsym(handle, entry.c_str()));
    if (!fn) {
        ::dlclose(handle);
        return std::nullopt;
    }
    try {
        long result = fn();
        ::dlclose(handle);
        return result;
    } catch (...) {
        ::dlclose(handle); // the library goes in any case; the call counts as failed
        return std::nullopt;
    }
}

} // namespace veskar::platform
