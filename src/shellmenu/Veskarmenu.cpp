// The file-manager menu library "Veskarmenu.dll" of the program folder: the console's
// settings load it and call its two registration entry points.
#include "shellmenu/MenuEntries.h"

#include <dlfcn.h>

#include <cstdint>

namespace {

std::filesystem::path ownFolder() {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&ownFolder), &info) == 0 || !info.dli_fname) return {};
    return std::filesystem::absolute(info.dli_fname).parent_path();
}

std::int32_t run(bool add) {
    try {
        auto targets = veskar::shellmenu::currentUserTargets(ownFolder() / "veskar-rightclick");
        auto result = add ? veskar::shellmenu::registerMenuEntries(targets)
                          : veskar::shellmenu::unregisterMenuEntries(targets);
        return result ? 0 : 1;
    } catch (...) {
        return 1; // nothing may leave the library
    }
}

} // namespace

extern "C" __attribute__((visibility("default"))) long DllRegisterServer() {
    return run(true);
}

extern "C" __attribute__((visibility("default"))) long DllUnregisterServer() {
    return run(false);
}
