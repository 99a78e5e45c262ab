/*
 * Decides whether to offer a signature update before a scan, from the stored signature date and
 * today's date.
 */
#include "scanner/UpdateReminder.h"
#include "common/HandOffFiles.h"

#include "common/ProfileFile.h"
#include "common/ShortDate.h"

#include <cstdlib>

namespace veskar::scanner {

bool ShouldUpdateFirst(const std::filesystem::path& programFolder, platform::Dialogs& dialogs,
                       const platform::Clock& clock) {
    constexpr const char* kNever = "No Update Run";
    std::string value = readProfileString(programFolder / HandOff::UpdateInfo, UpIni::Section,
                                          UpIni::SignatureDate, kNever);
    // "0" is read the same as a missing value.
    if (value == "0") value = kNever;
    if (value == kNever)
        return dialogs.askYesNo("温馨提示", "请问是否先升级木马库？",
                                platform::DialogIcon::Information);
    auto date = parseShortDate(value);
    // An unreadable date answers false without asking.
    if (!date) return false;
    auto days = std::chrono::sys_days(clock.today()) - std::chrono::sys_days(*date);
    // Uses the absolute distance, so a date 10 or more days in the future also asks. 9 days does
    // not ask, 10 does.
    if (std::abs(days.count()) < 10) return false;
    return dialogs.askYesNo("温馨提示", "您好，已经好长时间不升级了。\r请问是否现在立即升级？",
                            platform::DialogIcon::Information);
}

} // namespace veskar::scanner
