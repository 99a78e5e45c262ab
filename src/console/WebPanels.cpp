#include "console/WebPanels.h"

#include <array>

namespace veskar::console {

namespace {

// Each switch with its value; the name (up to "=") decides whether the user gave it already.
constexpr std::string_view LanguageSwitch = "--lang=zh-CN";
constexpr std::array<std::string_view, 5> LeanSwitches = {
    "--process-per-site",
    "--renderer-process-limit=1",
    "--no-unsandboxed-zygote",
    // The window paints in software (see prepareWebPanelBrowser): no GPU thread either.
    "--disable-gpu",
    // Background work of a full browser that a panel of nine fixed pages never needs.
    "--disable-features=BackForwardCache,SpareRendererForSitePerProcess,MediaRouter",
};

std::string_view switchName(std::string_view flag) {
    return flag.substr(0, flag.find('='));
}

bool givesSwitch(std::string_view flags, std::string_view name) {
    for (std::size_t at = 0; at < flags.size();) {
        std::size_t end = flags.find_first_of(" \t", at);
        if (end == std::string_view::npos) end = flags.size();
        if (end > at && switchName(flags.substr(at, end - at)) == name) return true;
        at = end + 1;
    }
    return false;
}

} // namespace

std::string webPanelAddress(std::string_view host, const WebPanel& panel) {
    return "http://" + std::string(host) + "/" + std::string(panel.path);
}

std::string webPanelBrowserFlags(std::string_view userFlags, bool lean) {
    std::string flags(userFlags);
    auto add = [&](std::string_view flag) {
        if (givesSwitch(userFlags, switchName(flag))) return;
        if (!flags.empty() && flags.back() != ' ') flags += ' ';
        flags += flag;
    };
    add(LanguageSwitch);
    if (lean)
        for (std::string_view flag : LeanSwitches)
            add(flag);
    return flags;
}

} // namespace veskar::console
