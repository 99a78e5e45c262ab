#include "common/SpecialFolders.h"

#include "common/WindowsPath.h"
#include "platform/ShellFolders.h"

namespace veskar {

const std::array<FolderCode, SpecialFolderCount> FolderCodes = {{
    {"AD", 0x00},  {"AMP", 0x02}, {"ADOC", 0x05}, {"AFAV", 0x06}, {"AMPS", 0x07}, {"AR", 0x08},
    {"ASD", 0x09}, {"AN", 0x13},  {"ATL", 0x15},  {"AT", 0x20},   {"AC", 0x21},   {"AH", 0x22},
    {"AM", 0x0B},  {"ADM", 0x0D}, {"AA", 0x1A},   {"AP", 0x1B},   {"ALA", 0x1C},  {"ADP", 0x27},
    {"A", 0x28},   {"UM", 0x16},  {"UMP", 0x17},  {"UMPS", 0x18}, {"UD", 0x19},   {"UA", 0x23},
    {"UDM", 0x35}, {"UDP", 0x36}, {"UDV", 0x37},  {"UFAV", 0x1F}, {"UT", 0x2D},   {"UDOC", 0x2E},
    {"W", 0x24},   {"S", 0x25},   {"PF", 0x26},   {"PC", 0x2B},   {"WR", 0x38},   {"WF", 0x14},
    {"T", -1},
}};

namespace {

constexpr std::size_t kWindowsEntry = 30;

} // namespace

SpecialFolderList BuildSpecialFolderList(const FolderOverrides& overrides,
                                         const platform::PrefixFolders* prefix) {
    SpecialFolderList list;
    for (std::size_t i = 0; i < SpecialFolderCount; ++i) {
        const FolderCode& fc = FolderCodes[i];
        if (auto it = overrides.find(fc.code); it != overrides.end()) {
            list[i] = withoutTrailingBackslash(it->second);
        } else if (fc.csidl < 0) {
            list[i] = withoutTrailingBackslash(prefix && prefix->temp ? *prefix->temp
                                                                      : platform::tempFolderPath());
        } else if (auto p = prefix ? prefix->byCsidl.find(fc.csidl)
                                   : std::map<int, std::string>::const_iterator{};
                   prefix && p != prefix->byCsidl.end()) {
            list[i] = withoutTrailingBackslash(p->second);
        } else {
            list[i] = platform::shellFolderPath(fc.csidl);
        }
    }
    return list;
}

std::string ResolveFolderCode(const SpecialFolderList& folders, std::string_view code) {
    for (std::size_t i = 0; i < SpecialFolderCount; ++i)
        if (FolderCodes[i].code == code) return folders[i];
    if (code == "P") return folders[kWindowsEntry].substr(0, 2);
    return {};
}

std::string ExpandPathEntry(const SpecialFolderList& folders, std::string_view entry) {
    std::size_t first = entry.find(',');
    std::string_view code = entry.substr(0, first);
    std::string_view relative;
    if (first != std::string_view::npos) {
        relative = entry.substr(first + 1);
        relative = relative.substr(0, relative.find(','));
    }
    return ResolveFolderCode(folders, code) + "\\" + std::string(relative);
}

} // namespace veskar
