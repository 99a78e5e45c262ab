#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace veskar::platform {

// Where a Wine prefix names a special folder.
enum class PrefixSource {
    UserShellValue,   // the value `prefixName` under "User Shell Folders" in user.reg
    CommonShellValue, // the same in system.reg
    Variable,         // the prefix's environment variable `prefixName`
    UnderWindows,     // the folder `prefixName` of the Windows folder
};

// One special folder of the shell: its classic CSIDL number, the short code the product's
// path lists name it by, where a Wine prefix names it, and where the Windows 7 layout puts
// it ("<u>" stands for the user's folder, C:\users\<user name>).
struct ShellFolder {
    int csidl;
    std::string_view code;
    PrefixSource source;
    std::string_view prefixName;
    std::string_view fallbackVariable; // asked when the prefix's registry lacks the value
    std::string_view defaultPath;
};

inline constexpr std::size_t ShellFolderCount = 36;

// Every special folder the product knows, in the order of its special-folder list.
inline constexpr std::array<ShellFolder, ShellFolderCount> ShellFolders = {{
    // clang-format off
    {0x00, "AD",   PrefixSource::UserShellValue,   "Desktop",            "", "<u>\\Desktop"},
    {0x02, "AMP",  PrefixSource::UserShellValue,   "Programs",           "", "<u>\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs"},
    {0x05, "ADOC", PrefixSource::UserShellValue,   "Personal",           "", "<u>\\Documents"},
    {0x06, "AFAV", PrefixSource::UserShellValue,   "Favorites",          "", "<u>\\Favorites"},
    {0x07, "AMPS", PrefixSource::UserShellValue,   "Startup",            "", "<u>\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Startup"},
    {0x08, "AR",   PrefixSource::UserShellValue,   "Recent",             "", "<u>\\AppData\\Roaming\\Microsoft\\Windows\\Recent"},
    {0x09, "ASD",  PrefixSource::UserShellValue,   "SendTo",             "", "<u>\\AppData\\Roaming\\Microsoft\\Windows\\SendTo"},
    {0x13, "AN",   PrefixSource::UserShellValue,   "NetHood",            "", "<u>\\AppData\\Roaming\\Microsoft\\Windows\\Network Shortcuts"},
    {0x15, "ATL",  PrefixSource::UserShellValue,   "Templates",          "", "<u>\\AppData\\Roaming\\Microsoft\\Windows\\Templates"},
    {0x20, "AT",   PrefixSource::UserShellValue,   "Cache",              "", "<u>\\AppData\\Local\\Microsoft\\Windows\\Temporary Internet Files"},
    {0x21, "AC",   PrefixSource::UserShellValue,   "Cookies",            "", "<u>\\AppData\\Roaming\\Microsoft\\Windows\\Cookies"},
    {0x22, "AH",   PrefixSource::UserShellValue,   "History",            "", "<u>\\AppData\\Local\\Microsoft\\Windows\\History"},
    {0x0B, "AM",   PrefixSource::UserShellValue,   "Start Menu",         "", "<u>\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu"},
    {0x0D, "ADM",  PrefixSource::UserShellValue,   "My Music",           "", "<u>\\Music"},
    {0x1A, "AA",   PrefixSource::UserShellValue,   "AppData",            "", "<u>\\AppData\\Roaming"},
    {0x1B, "AP",   PrefixSource::UserShellValue,   "PrintHood",          "", "<u>\\AppData\\Roaming\\Microsoft\\Windows\\Printer Shortcuts"},
    {0x1C, "ALA",  PrefixSource::UserShellValue,   "Local AppData",      "", "<u>\\AppData\\Local"},
    {0x27, "ADP",  PrefixSource::UserShellValue,   "My Pictures",        "", "<u>\\Pictures"},
    {0x28, "A",    PrefixSource::Variable,         "USERPROFILE",        "", "<u>"},
    {0x16, "UM",   PrefixSource::CommonShellValue, "Common Start Menu",  "", "C:\\ProgramData\\Microsoft\\Windows\\Start Menu"},
    {0x17, "UMP",  PrefixSource::CommonShellValue, "Common Programs",    "", "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs"},
    {0x18, "UMPS", PrefixSource::CommonShellValue, "Common Startup",     "", "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Startup"},
    {0x19, "UD",   PrefixSource::CommonShellValue, "Common Desktop",     "", "C:\\users\\Public\\Desktop"},
    {0x23, "UA",   PrefixSource::CommonShellValue, "Common AppData",     "ProgramData", "C:\\ProgramData"},
    {0x35, "UDM",  PrefixSource::CommonShellValue, "CommonMusic",        "", "C:\\users\\Public\\Music"},
    {0x36, "UDP",  PrefixSource::CommonShellValue, "CommonPictures",     "", "C:\\users\\Public\\Pictures"},
    {0x37, "UDV",  PrefixSource::CommonShellValue, "CommonVideo",        "", "C:\\users\\Public\\Videos"},
    {0x1F, "UFAV", PrefixSource::UserShellValue,   "Favorites",          "", "<u>\\Favorites"},
    {0x2D, "UT",   PrefixSource::CommonShellValue, "Common Templates",   "", "C:\\ProgramData\\Microsoft\\Windows\\Templates"},
    {0x2E, "UDOC", PrefixSource::CommonShellValue, "Common Documents",   "", "C:\\users\\Public\\Documents"},
    {0x24, "W",    PrefixSource::Variable,         "windir",             "", "C:\\windows"},
    {0x25, "S",    PrefixSource::UnderWindows,     "system32",           "", "C:\\windows\\system32"},
    {0x26, "PF",   PrefixSource::Variable,         "ProgramFiles",       "", "C:\\Program Files"},
    {0x2B, "PC",   PrefixSource::Variable,         "CommonProgramFiles", "", "C:\\Program Files\\Common Files"},
    {0x38, "WR",   PrefixSource::UnderWindows,     "resources",          "", "C:\\windows\\resources"},
    {0x14, "WF",   PrefixSource::UnderWindows,     "Fonts",              "", "C:\\windows\\Fonts"},
    // clang-format on
}};

} // namespace veskar::platform
