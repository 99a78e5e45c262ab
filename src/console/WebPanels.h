#pragma once

#include <array>
#include <string>
#include <string_view>

namespace veskar::console {

// A web panel of the main window: where it sits, its size and its page on the maker's site.
struct WebPanel {
    std::string_view browser;
    int tab;
    int width;
    int height;
    std::string_view path;
    bool ownContextMenu; // the browser's own right-click menu; the others have none
};

// The panels in the order they are loaded.
inline constexpr std::array<WebPanel, 9> WebPanels = {{
    {"WebBrowser1", 7, 436, 393, "msbo/", false},
    {"WebBrowser2", 0, 265, 384, "veskar1.html", false},
    {"WebBrowser3", 3, 265, 384, "veskar2.html", false},
    {"WebBrowser4", 5, 265, 384, "veskar3.html", false},
    {"WebBrowser5", 2, 265, 384, "veskar4.html", false},
    {"WebBrowser6", 6, 265, 384, "veskar5.html", false},
    {"WebBrowser7", 7, 265, 384, "veskar6.html", false},
    {"WebBrowser8", 1, 265, 384, "veskar7.html", true},
    {"WebBrowser10", 4, 265, 384, "veskar8.html", true},
}};

// Every page of the site carries this title; any other document is replaced by the failure
// text.
inline constexpr std::string_view WebPanelTitle = "veskar";
inline constexpr std::string_view WebPanelFailureText = "连接失败，请检查网络";

// "http://" + host + "/" + the panel's path.
std::string webPanelAddress(std::string_view host, const WebPanel& panel);

// The embedded browser's command-line switches for the panels, after the user's own
// (`userFlags`, from QTWEBENGINE_CHROMIUM_FLAGS): the browser's texts in Simplified Chinese,
// one renderer process for the panels' one site instead of one per panel, no zygote kept
// only for unsandboxed helpers (none is started), no GPU (the window paints in software), and
// nothing the panels never use. A switch the user already gives is left to the user's value
// (the browser takes the last of two).
// `lean` false gives the browser's own process model (only the language is added).
std::string webPanelBrowserFlags(std::string_view userFlags, bool lean = true);

// True when a completed document is the site's page (its title is exactly "veskar").
inline bool isSitePage(std::string_view title) {
    return title == WebPanelTitle;
}

} // namespace veskar::console
