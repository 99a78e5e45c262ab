#pragma once

#include <string>

namespace veskar::console {

// A row of the console's path lists: the path as its tab shows it (Windows form for the
// detection and snapshot lists, as the file dialog gave it for the samples) and its tick.
struct TickedPath {
    std::string path;
    bool checked = true;
};

} // namespace veskar::console
