#pragma once

#include "common/Result.h"

#include <filesystem>
#include <string>
#include <vector>

namespace veskar {

// A systemd user timer and the oneshot service it starts.
struct UserTimer {
    std::string name; // "veskarscan-quick": NAME.timer and NAME.service
    std::string description;
    std::vector<std::string> command; // argument vector of the service
    std::string calendar;             // OnCalendar=, "daily" or "weekly"
};

std::string timerUnitText(const UserTimer& timer);
std::string timerServiceText(const UserTimer& timer);
// Writes both units into the user's unit folder; the timer's path.
Result<std::filesystem::path> installUserTimer(const UserTimer& timer);
// Removes NAME.timer and NAME.service from the user's unit folder; true when one was there.
Result<bool> removeUserTimer(const std::string& name);

} // namespace veskar
