#pragma once

#include "platform/Dialogs.h"

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace veskar::console {

// The stored options of the "综合设置" tab in setting.ini [set], by box.
enum class Option {
    ShellMenu,
    AutoUpdate,
    SkipLarge,
    ExecutablesOnly,
    Heuristic,
    Autostart,
    CheckBeforeScan,
    Reminder
};
inline constexpr std::size_t OptionCount = 8;

struct OptionInfo {
    Option option;
    std::string_view key;     // setting.ini key
    std::string_view box;     // the check box's name
    std::string_view caption; // as shown
};
// In the order they are loaded.
extern const std::array<OptionInfo, OptionCount> Options;
// The order in which "保存" writes them.
extern const std::array<Option, OptionCount> SaveOrder;

// The periods of the reminder list, in days: "2" to "10".
inline constexpr int MinReminderPeriod = 2;
inline constexpr int MaxReminderPeriod = 10;

struct SettingsActions {
    // The desktop's autostart folder and the running console, for "开机自启动".
    std::filesystem::path autostartFolder;
    std::filesystem::path program;
    // "Veskarmenu.dll" in the program folder, for "添加到右键菜单".
    std::filesystem::path shellMenuLibrary;
};

// The "综合设置" tab without its widgets.
class SettingsModel {
public:
    SettingsModel(std::filesystem::path programFolder, platform::Dialogs& dialogs,
                  SettingsActions actions)
        : m_programFolder(std::move(programFolder)), m_dialogs(dialogs),
          m_actions(std::move(actions)) {}

    // Fills the boxes from setting.ini (a missing key or a value that is no integer reads as
    // checked) and the period from up.ini `date4` (outside 2 to 10, or unreadable: no
    // selection). True when the automatic update check is to be armed.
    bool loadSettings();
    // "保存": writes the keys in their save order, `date4`, then sets autostart and the
    // file-manager menu, then confirms. An autostart entry that can't be written stops the
    // save with a message naming it.
    void save();
    // "重新设置": checks the menu, update, autostart, check-before-scan and reminder boxes;
    // writes nothing.
    void reset();

    bool& checked(Option option) { return m_checked[static_cast<std::size_t>(option)]; }
    bool checked(Option option) const { return m_checked[static_cast<std::size_t>(option)]; }
    // "深度分析文件": toggles, does nothing. "使用双引擎扫描": always checked.
    bool deepAnalysis = true;
    bool dualEngine() const { return true; }
    // The selected period, if any.
    std::optional<int> period;
    const std::filesystem::path& programFolder() const { return m_programFolder; }

private:
    std::filesystem::path m_programFolder;
    platform::Dialogs& m_dialogs;
    SettingsActions m_actions;
    // Until loaded: autostart unchecked, every other box checked.
    std::array<bool, OptionCount> m_checked{true, true, true, true, true, false, true, true};
};

} // namespace veskar::console
