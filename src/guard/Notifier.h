#pragma once

#include "common/Result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace veskar::guard {

// The actions a detection's notification offers, where the service shows actions.
inline constexpr std::string_view ActionQuarantine = "quarantine"; // "隔离并清除"
inline constexpr std::string_view ActionIgnore = "ignore";         // "忽略"

// Desktop notifications through the freedesktop notification service on the session bus.
class Notifier {
public:
    virtual ~Notifier() = default;
    // Shows a notification, with the actions "隔离并清除" and "忽略" when `withActions` and
    // the service supports actions; its id.
    virtual Result<std::uint32_t> notify(const std::string& title, const std::string& body,
                                         bool withActions) = 0;
    // A descriptor that becomes readable when an action was chosen; -1 when none can be.
    virtual int actionFd() const { return -1; }
    // The actions chosen since the last call: notification id and action key.
    virtual std::vector<std::pair<std::uint32_t, std::string>> takeActions() { return {}; }
};

// Calls org.freedesktop.Notifications with `gdbus call`, started with an argument vector (no
// shell), and waits for its answer; hears the chosen actions through `gdbus monitor`.
class GdbusNotifier : public Notifier {
public:
    ~GdbusNotifier() override;
    Result<std::uint32_t> notify(const std::string& title, const std::string& body,
                                 bool withActions) override;
    int actionFd() const override { return m_monitorFd; }
    std::vector<std::pair<std::uint32_t, std::string>> takeActions() override;

private:
    bool supportsActions();
    std::optional<bool> m_actions;
    pid_t m_monitor = -1;
    int m_monitorFd = -1;
    std::string m_pending; // monitor output not yet ended by a newline
};

// Runs a program with an argument vector and answers its standard output; an error when it
// can't be started or fails.
Result<std::string> runForOutput(const std::vector<std::string>& argv);
// The ActionInvoked signals in `gdbus monitor` output lines.
std::vector<std::pair<std::uint32_t, std::string>> actionsInMonitorLines(std::string& text);

// A text as a GVariant string literal, as `gdbus call` reads its arguments.
std::string gvariantString(const std::string& text);

} // namespace veskar::guard
