#pragma once

#include <filesystem>
#include <string_view>

namespace veskar::platform {

// The folder of the running program file: every file of the product lives below it.
std::filesystem::path runningProgramFolder();

// A file of the program folder named the product's way ("data\lib71.dat", "Temp\up.txt").
std::filesystem::path programFile(const std::filesystem::path& programFolder,
                                  std::string_view relativeWindowsName);

} // namespace veskar::platform
