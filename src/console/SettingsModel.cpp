/*
 * Loads and saves the settings tab's check boxes and reminder period. loadSettings reads each
 * option's key from the setting file and the reminder days from the update-info profile. save
 * writes them back, then applies autostart and the shell menu. When a save step fails it shows an
 * error and skips the later steps, so a failed setting-file write leaves the period, autostart and
 * the menu untouched.
 */
#include "console/SettingsModel.h"

#include "common/HandOffFiles.h"
#include "common/ProfileFile.h"
#include "common/SettingFile.h"
#include "console/Autostart.h"
#include "console/ShellMenu.h"
#include "console/UserMessages.h"
#include "platform/AtomicFile.h"

#include <charconv>

namespace veskar::console {

using platform::DialogIcon;

// Rows must follow the Option enum's order, because infoOf finds a row by casting the option to an
// index; a reordered row would pair a box with another box's key.
const std::array<OptionInfo, OptionCount> Options = {{
    {Option::ShellMenu, "Value1", "CheckBoxValue1", "添加到右键菜单"},
    {Option::AutoUpdate, "Value2", "CheckBoxValue2", "自动升级木马库"},
    {Option::SkipLarge, "Value3", "CheckBoxValue3", "跳过超过10M的文件(推荐)"},
    {Option::ExecutablesOnly, "Value4", "CheckBoxValue4", "只扫描可执行文件(推荐)"},
    {Option::Heuristic, HeuristicSettingKey, "CheckBoxValue6", "启发式扫描"},
    {Option::Autostart, "Value7", "CheckBoxValue7", "开机自启动"},
    {Option::CheckBeforeScan, "Value8", "CheckBoxValue8", "扫描前检测最新木马库 "},
    {Option::Reminder, "Value9", "CheckBoxValue9", "提示如果超过"},
}};

// Holds the same eight options as Options in a different sequence, so save writes each key exactly
// once.
const std::array<Option, OptionCount> SaveOrder = {
    Option::ShellMenu, Option::AutoUpdate, Option::Autostart,       Option::CheckBeforeScan,
    Option::Reminder,  Option::SkipLarge,  Option::ExecutablesOnly, Option::Heuristic};

namespace {

// Relies on Options[i].option being option i.
const OptionInfo& infoOf(Option option) {
    return Options[static_cast<std::size_t>(option)];
}

} // namespace

bool SettingsModel::loadSettings() {
    for (const auto& info : Options)
        checked(info.option) = ReadSettingBool(m_programFolder, info.key);
    std::string text = readProfileString(m_programFolder / HandOff::UpdateInfo, UpIni::Section,
                                         UpIni::ReminderDays);
    // from_chars leaves days at 0 when it fails. `whole` also rejects trailing text, so "5x" and
    // "" give no period; "7" gives 7, and "11" parses but falls outside 2 to 10.
    int days = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), days);
    bool whole = ec == std::errc{} && end == text.data() + text.size();
    // Cleared first, so a period from an earlier load does not survive an unreadable value.
    period.reset();
    if (whole && days >= MinReminderPeriod && days <= MaxReminderPeriod) period = days;
    // The caller arms the automatic update check from this box alone.
    return checked(Option::AutoUpdate);
}

void SettingsModel::save() {
    // All keys in one rewrite: a program killed while saving leaves the old options or the
    // new ones, never a mix; temporaries of writes killed earlier go first.
    auto settingFile = m_programFolder / SettingFileName;
    platform::removeStaleTemporaries(m_programFolder, [](std::string_view name) {
        return platform::isTemporaryOf(name, SettingFileName);
    });
    // The keys are written into the file's loaded content, not into a fresh file.
    ProfileFile settings = ProfileFile::load(settingFile);
    for (Option option : SaveOrder)
        settings.write(SettingSection, infoOf(option).key, checked(option) ? "1" : "0");
    // A failed write returns before the period, autostart and menu steps.
    if (auto r = settings.save(settingFile); !r) {
        m_dialogs.showMessage("错误", fileFailureMessage(m_programFolder, settingFile, r.error()),
                              DialogIcon::Error);
        return;
    }
    // An empty period box writes nothing: `date4=` would make every scan ask for an update.
    if (period) {
        auto updateInfo = m_programFolder / HandOff::UpdateInfo;
        if (auto r = writeProfileString(updateInfo, UpIni::Section, UpIni::ReminderDays,
                                        std::to_string(*period));
            !r) {
            m_dialogs.showMessage("错误",
                                  fileFailureMessage(m_programFolder, updateInfo, r.error()),
                                  DialogIcon::Error);
            return;
        }
    }
    // Autostart is set or cleared to match the box on every save, not only when the box changed.
    if (auto r =
            SetAutostart(m_actions.autostartFolder, m_actions.program, checked(Option::Autostart));
        !r) {
        m_dialogs.showMessage("错误", r.error().message, DialogIcon::Error);
        return;
    }
    // Run on every save; whether it worked is not examined.
    if (checked(Option::ShellMenu))
        RegisterShellMenu(m_actions.shellMenuLibrary);
    else
        UnregisterShellMenu(m_actions.shellMenuLibrary);
    // Shown only once the setting file, the period and autostart have all been written.
    m_dialogs.showMessage("提示", "已经保存设置选项!", DialogIcon::Information);
}

// Leaves SkipLarge, ExecutablesOnly, Heuristic and the period as they are; nothing reaches disk
// until save.
void SettingsModel::reset() {
    for (Option option : {Option::ShellMenu, Option::AutoUpdate, Option::Autostart,
                          Option::CheckBeforeScan, Option::Reminder})
        checked(option) = true;
}

} // namespace veskar::console
