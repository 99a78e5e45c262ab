#pragma once

#include "common/Result.h"

#include <filesystem>

namespace veskar::tools {

// Lays out an empty program folder: data, deep, lib and Temp; every list file of the
// signature store and of the known-file lists, empty and valid in its stored form;
// product.ini with the shipped values; an empty path1.ls.
Result<void> initProgramFolder(const std::filesystem::path& folder);

} // namespace veskar::tools
