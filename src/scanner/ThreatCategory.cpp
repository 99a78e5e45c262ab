/*
 * Maps a threat name to a display category by matching the text before its first dot against a
 * fixed prefix table, falling back to a general category.
 */
#include "scanner/ThreatCategory.h"

#include "platform/AsciiCase.h"

namespace veskar::scanner {

std::string ThreatCategoryOf(std::string_view threatName) {
    struct Category {
        std::string_view prefix;
        std::string_view name;
    };
    static constexpr Category categories[] = {
        {"Adware", "广告间谍"}, {"Trojan", "木马"},       {"Backdoor", "后门"},  {"Virus", "病毒"},
        {"Worm", "蠕虫"},       {"Hacktool", "黑客程序"}, {"Rogue", "流氓软件"},
    };
    // "trojan.Agent" gives the prefix "trojan", which matches "Trojan" regardless of ASCII case; a
    // name without a dot yields an empty prefix and falls through to the default.
    std::size_t dot = threatName.find('.');
    std::string_view prefix =
        dot == std::string_view::npos ? std::string_view{} : threatName.substr(0, dot);
    for (const auto& c : categories)
        if (platform::asciiEqualNoCase(c.prefix, prefix)) return std::string(c.name);
    return "恶意程序";
}

} // namespace veskar::scanner
