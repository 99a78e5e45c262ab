#pragma once

#include "common/Result.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace veskar::console {

inline constexpr std::string_view GuardUnitName = "veskar-guard.service";

// Runs a program from an argument vector and waits for it; an error when it fails.
using CommandRunner = std::function<Result<void>(const std::vector<std::string>&)>;
Result<void> runCommand(const std::vector<std::string>& argv);

// "实时监控": whether setting.ini [guard] enabled is set (unset reads as off).
bool guardEnabled(const std::filesystem::path& programFolder);
// Writes [guard] enabled, then starts and enables the user unit veskar-guard.service, or
// stops and disables it (systemctl --user).
Result<void> setGuardEnabled(const std::filesystem::path& programFolder, bool on,
                             const CommandRunner& run = runCommand);

} // namespace veskar::console
