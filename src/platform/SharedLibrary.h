#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace veskar::platform {

// Loads a shared library, calls its `extern "C" long entry()` function and unloads it again
// (also when the call throws). Nothing when the file is missing, does not load or lacks the
// entry point; else what the function returned.
std::optional<long> callLibraryEntry(const std::filesystem::path& library,
                                     const std::string& entry);

} // namespace veskar::platform
