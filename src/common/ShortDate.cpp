/*
 * Converts between std::chrono::year_month_day and the "yyyy-MM-dd" text form. Formatting prints
 * zero-padded fields. Parsing splits at the first two hyphens, reads each field as a whole integer
 * and rejects any date the calendar does not allow.
 */
#include "common/ShortDate.h"

#include <charconv>
#include <cstdio>

namespace veskar {

std::string formatShortDate(std::chrono::year_month_day date) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    return text;
}

std::optional<std::chrono::year_month_day> parseShortDate(std::string_view text) {
    int parts[3] = {0, 0, 0};
    std::size_t at = 0;
    for (int i = 0; i < 3; ++i) {
        std::size_t end = i < 2 ? text.find('-', at) : text.size();
        // A text with fewer than two hyphens, or an empty field between them, fails here before
        // from_chars is tried.
        if (end == std::string_view::npos || end == at) return std::nullopt;
        auto [ptr, ec] = std::from_chars(text.data() + at, text.data() + end, parts[i]);
        if (ec != std::errc{} || ptr != text.data() + end) return std::nullopt;
        at = end + 1;
    }
    std::chrono::year_month_day date{std::chrono::year{parts[0]},
                                     std::chrono::month{static_cast<unsigned>(parts[1])},
                                     std::chrono::day{static_cast<unsigned>(parts[2])}};
    // ok() rejects a month of 13 or a day past the month's end, which the field parse alone lets
    // through.
    if (!date.ok()) return std::nullopt;
    return date;
}

} // namespace veskar
