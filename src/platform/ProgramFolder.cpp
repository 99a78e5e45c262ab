/*
 * Turns a relative name written with backslashes, such as "data\lib71.dat", into a native path
 * below the program folder.
 */
#include "platform/ProgramFolder.h"

namespace veskar::platform {

std::filesystem::path programFile(const std::filesystem::path& programFolder,
                                  std::string_view relativeWindowsName) {
    std::string native(relativeWindowsName);
    for (char& c : native)
        if (c == '\\') c = '/';
    return programFolder / native;
}

} // namespace veskar::platform
