/*
 * Registers or unregisters the menu library by calling its exported entry point; only a returned 0
 * counts as success.
 */
#include "console/ShellMenu.h"

#include "platform/SharedLibrary.h"

namespace veskar::console {

bool RegisterShellMenu(const std::filesystem::path& library) {
    return platform::callLibraryEntry(library, "DllRegisterServer") == 0L;
}

bool UnregisterShellMenu(const std::filesystem::path& library) {
    return platform::callLibraryEntry(library, "DllUnregisterServer") == 0L;
}

} // namespace veskar::console
