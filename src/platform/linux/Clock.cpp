/*
 * Gives the system clock's current time and the local calendar date derived from it.
 */
#include "platform/Clock.h"

#include <ctime>

namespace veskar::platform {

std::chrono::year_month_day Clock::today() const {
    std::time_t t = std::chrono::system_clock::to_time_t(now());
    std::tm local{};
    ::localtime_r(&t, &local);
    // tm_year counts years from 1900 and tm_mon counts months from 0, hence the +1900 and +1.
    return std::chrono::year_month_day{std::chrono::year{local.tm_year + 1900},
                                       std::chrono::month{static_cast<unsigned>(local.tm_mon + 1)},
                                       std::chrono::day{static_cast<unsigned>(local.tm_mday)}};
}

std::chrono::system_clock::time_point SystemClock::now() const {
    return std::chrono::system_clock::now();
}

} // namespace veskar::platform
