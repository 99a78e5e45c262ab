#pragma once

#include "common/Result.h"

#include <string>

namespace veskar::guard {

// Desktop notifications through the freedesktop notification service on the session bus.
class Notifier {
public:
    virtual ~Notifier() = default;
    virtual Result<void> notify(const std::string& title, const std::string& body) = 0;
};

// Calls org.freedesktop.Notifications.Notify with `gdbus call`, started with an argument
// vector (no shell), and waits for its answer.
class GdbusNotifier : public Notifier {
public:
    Result<void> notify(const std::string& title, const std::string& body) override;
};

// A text as a GVariant string literal, as `gdbus call` reads its arguments.
std::string gvariantString(const std::string& text);

} // namespace veskar::guard
