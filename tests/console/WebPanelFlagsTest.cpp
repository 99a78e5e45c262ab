#include "console/WebPanels.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <sstream>
#include <vector>

using namespace veskar::console;

namespace {

std::vector<std::string> words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string word; in >> word;)
        out.push_back(word);
    return out;
}

bool has(const std::vector<std::string>& list, const std::string& word) {
    return std::find(list.begin(), list.end(), word) != list.end();
}

} // namespace

// The user's own switches come first and unchanged; ours follow, except where the user gave
// the same switch (the browser would take the later one, ours).
TEST(WebPanelFlags, AppendToTheUsersSwitchesAndLeaveTheirsAlone) {
    const std::vector<std::string> lean = {"--lang=zh-CN", "--process-per-site",
                                           "--renderer-process-limit=1", "--no-unsandboxed-zygote",
                                           "--disable-gpu"};
    struct Case {
        const char* user;
        std::vector<std::string> absent; // of ours, left out because the user set it
    } cases[] = {
        {"", {}},
        {"--enable-logging --v=1", {}},
        {"--renderer-process-limit=4 --lang=en", {"--renderer-process-limit=1", "--lang=zh-CN"}},
        {"--disable-features=Foo", {}},
        {"  --process-per-site\t--lang=zh-TW ", {"--lang=zh-CN"}},
    };
    for (const auto& c : cases) {
        std::string flags = webPanelBrowserFlags(c.user);
        SCOPED_TRACE(std::string("user: '") + c.user + "' -> '" + flags + "'");
        EXPECT_EQ(flags.substr(0, std::string(c.user).size()), c.user);
        auto all = words(flags);
        for (const auto& flag : lean)
            EXPECT_EQ(has(all, flag), !has(c.absent, flag)) << flag;
        // Each switch once: the browser would take only the last of two.
        std::vector<std::string> names;
        for (const auto& flag : all)
            names.push_back(flag.substr(0, flag.find('=')));
        std::sort(names.begin(), names.end());
        EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
    }
    // The browser's own process model: only the language is added.
    EXPECT_EQ(webPanelBrowserFlags("", false), "--lang=zh-CN");
    EXPECT_EQ(webPanelBrowserFlags("--v=1", false), "--v=1 --lang=zh-CN");
}
