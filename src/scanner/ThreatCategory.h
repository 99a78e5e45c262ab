#pragma once

#include <string>
#include <string_view>

namespace veskar::scanner {

// The category of a threat name, from its part before the first dot.
std::string ThreatCategoryOf(std::string_view threatName);

} // namespace veskar::scanner
