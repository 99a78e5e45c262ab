#pragma once

#include <chrono>

namespace veskar::platform {

// The current local date and time; tests use a fixed clock.
class Clock {
public:
    virtual ~Clock() = default;
    virtual std::chrono::system_clock::time_point now() const = 0;
    std::chrono::year_month_day today() const;
};

// The machine's own clock, dates in local time.
class SystemClock : public Clock {
public:
    std::chrono::system_clock::time_point now() const override;
};

} // namespace veskar::platform
