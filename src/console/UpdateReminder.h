#pragma once

#include "platform/Clock.h"
#include "platform/Dialogs.h"

#include <filesystem>

namespace veskar::console {

inline constexpr std::string_view ReminderTitle = "温馨提示";
inline constexpr std::string_view NeverUpdatedQuestion = "请问是否现在立即升级？";
inline constexpr std::string_view LongAgoQuestion =
    "您好，已经好长时间不升级了。\r请问是否现在立即升级？";

// Whole days between the local midnight that begins `date` and now, in either direction
// (the absolute difference with its fraction dropped): a date 5 days ahead at noon is 4.
long wholeDaysBetween(std::chrono::year_month_day date, const platform::Clock& clock);

// Before a scan from the big buttons: with the reminder on, asks whether to update first
// when the signatures were never updated, or not for up.ini `date4` days or more (a date or
// period that can't be read asks too). True when the user answered Yes.
bool UpdateReminderDue(bool reminderOn, const std::filesystem::path& programFolder,
                       platform::Dialogs& dialogs, const platform::Clock& clock);

} // namespace veskar::console
