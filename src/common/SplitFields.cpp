/*
 * Splits text at a separator character, appending the pieces to a caller's vector or returning
 * them in a new one; the returning form calls the appending one.
 */
#include "common/SplitFields.h"

namespace veskar {

void SplitFields(std::string_view text, char separator, std::vector<std::string>& destination) {
    if (text.empty()) return;
    std::size_t start = 0;
    for (std::size_t cut; (cut = text.find(separator, start)) != std::string_view::npos;
         start = cut + 1)
        destination.emplace_back(text.substr(start, cut - start));
    destination.emplace_back(text.substr(start));
}

std::vector<std::string> SplitFields(std::string_view text, char separator) {
    std::vector<std::string> pieces;
    SplitFields(text, separator, pieces);
    return pieces;
}

} // namespace veskar
