#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace veskar {

// Dates are stored as the short date format "yyyy-MM-dd".
std::string formatShortDate(std::chrono::year_month_day date);
std::optional<std::chrono::year_month_day> parseShortDate(std::string_view text);

} // namespace veskar
