/*
 * Decides, before a scan, whether to offer an update first. It compares the signature date from
 * the version values with the period in the update-info profile, using the injected clock. With
 * the reminder on and the date too old, unreadable or never set, the result is the user's Yes/No
 * answer; otherwise no dialog is shown and the result is false.
 */
#include "console/UpdateReminder.h"

#include "common/HandOffFiles.h"
#include "common/ProfileFile.h"
#include "common/ShortDate.h"
#include "console/StatusLabels.h"

#include <charconv>
#include <cstdlib>
#include <ctime>

namespace veskar::console {

namespace {

// Accepts only a string that is a decimal integer from end to end: "7" gives 7 and "-3" gives -3,
// while "", "7 ", "7d" or a value past int's range give nothing.
std::optional<int> wholeNumber(const std::string& text) {
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

} // namespace

long wholeDaysBetween(std::chrono::year_month_day date, const platform::Clock& clock) {
    using namespace std::chrono;
    // The date means its local midnight; now is today's midnight plus the time of day.
    std::time_t t = system_clock::to_time_t(clock.now());
    std::tm local{};
    ::localtime_r(&t, &local);
    seconds sinceMidnight = hours(local.tm_hour) + minutes(local.tm_min) + seconds(local.tm_sec);
    // Days from the date's midnight to today's midnight, plus the time already gone today: a date
    // three days back at 18:30 gives 3 days 18.5 hours, truncated to 3.
    seconds between = (sys_days(clock.today()) - sys_days(date)) + sinceMidnight;
    return static_cast<long>(duration_cast<days>(abs(between)).count());
}

bool UpdateReminderDue(bool reminderOn, const std::filesystem::path& programFolder,
                       platform::Dialogs& dialogs, const platform::Clock& clock) {
    if (!reminderOn) return false;
    auto ask = [&](std::string_view question) {
        return dialogs.askYesNo(std::string(ReminderTitle), std::string(question),
                                platform::DialogIcon::Information);
    };
    std::string updated = ReadVersionValue(programFolder, UpIni::SignatureDate);
    if (updated == NoUpdateRun) return ask(NeverUpdatedQuestion);
    auto date = parseShortDate(updated);
    auto period = wholeNumber(readProfileString(programFolder / HandOff::UpdateInfo, UpIni::Section,
                                                UpIni::ReminderDays));
    if (!date || !period) return ask(LongAgoQuestion);
    // A period of 0 or less always asks, since the distance is never negative.
    if (wholeDaysBetween(*date, clock) >= *period) return ask(LongAgoQuestion);
    return false;
}

} // namespace veskar::console
