/*
 * Finds the Wine prefix's dosdevices folder: under WINEPREFIX when it is set and non-empty,
 * otherwise under ~/.wine, using / when HOME is unset or empty.
 */
#include "platform/DriveMap.h"

#include <cstdlib>

namespace veskar::platform {

std::filesystem::path defaultDosdevicesFolder() {
    if (const char* prefix = std::getenv("WINEPREFIX"); prefix && *prefix)
        return std::filesystem::path(prefix) / "dosdevices";
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home && *home ? home : "/") / ".wine" / "dosdevices";
}

} // namespace veskar::platform
