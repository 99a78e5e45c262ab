/*
 * Gives the running executable's folder via /proc/self/exe, or the working directory when that
 * link can't be read.
 */
#include "platform/ProgramFolder.h"

#include <system_error>

namespace veskar::platform {

std::filesystem::path runningProgramFolder() {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return std::filesystem::current_path();
    return exe.parent_path();
}

} // namespace veskar::platform
