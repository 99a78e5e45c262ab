#pragma once

#include "common/Result.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace veskar::tools {

// The kinds of key list a signature can go to, by their command-line option.
bool isSignatureKind(std::string_view option);
bool signatureKindHasName(std::string_view option);

// Adds keys to the ZIP list of the kind in the program folder, and for the named kinds the
// threat name, encoded, at the same line of the parallel name list.
Result<void> addSignatureKeys(const std::filesystem::path& programFolder, std::string_view kind,
                              const std::string& threat, const std::vector<std::string>& keys);

} // namespace veskar::tools
