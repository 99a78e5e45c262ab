#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

namespace veskar::console {

// Where Wine's packages install its Windows modules (the folders "x86_64-windows" and
// "i386-windows" below ".../wine"), those that exist here. `configured` (product.ini
// [wine] modules, folders separated by ":") replaces the usual places when not empty.
std::vector<std::filesystem::path> wineModuleFolders(std::string_view configured = {});

// True when `native` is byte for byte the file of the same name in one of Wine's module
// folders: a copy Wine put into the prefix, not something the product needs to hear about.
bool isWineInstalledCopy(const std::filesystem::path& native,
                         const std::vector<std::filesystem::path>& moduleFolders);

} // namespace veskar::console
