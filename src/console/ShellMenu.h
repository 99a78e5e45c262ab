#pragma once

#include <filesystem>
#include <string_view>

namespace veskar::console {

inline constexpr std::string_view ShellMenuLibraryName = "Veskarmenu.dll";

// Adds or removes the file managers' right-click entry through the library's
// DllRegisterServer / DllUnregisterServer. False when the library is missing, does not load,
// lacks the entry point, or the entry point did not answer 0.
bool RegisterShellMenu(const std::filesystem::path& library);
bool UnregisterShellMenu(const std::filesystem::path& library);

} // namespace veskar::console
