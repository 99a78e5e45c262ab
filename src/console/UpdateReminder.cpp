#include "console/UpdateReminder.h"

#include "common/HandOffFiles.h"
#include "common/ProfileFile.h"
#include "common/ShortDate.h"
#include "console/StatusLabels.h"

#include <charconv>
#include <cstdlib>

namespace veskar::console {

namespace {

std::optional<int> wholeNumber(const std::string& text) {
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

} // namespace

bool UpdateReminderDue(bool reminderOn, const std::filesystem::path& programFolder,
                       platform::Dialogs& dialogs, const platform::Clock& clock) {
    if (!reminderOn) return false;
    auto ask = [&](std::string_view question) {
        return dialogs.askYesNo(std::string(ReminderTitle), std::string(question),
                                platform::DialogIcon::Information);
    };
    std::string updated = ReadVersionValue(programFolder, "date1");
    if (updated == NoUpdateRun) return ask(NeverUpdatedQuestion);
    auto date = parseShortDate(updated);
    auto period =
        wholeNumber(readProfileString(programFolder / HandOff::UpdateInfo, "Ver", "date4"));
    if (!date || !period) return ask(LongAgoQuestion);
    auto days = std::chrono::sys_days(clock.today()) - std::chrono::sys_days(*date);
    if (std::abs(days.count()) >= *period) return ask(LongAgoQuestion);
    return false;
}

} // namespace veskar::console
