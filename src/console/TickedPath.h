#pragma once

#include "common/ObservedRows.h"

#include <string>

namespace veskar::console {

// A row of the console's path lists: the path as its tab shows it (the Windows form; for a
// sample on no drive its own path, saying so) and its tick.
struct TickedPath {
    std::string path;
    bool checked = true;
    std::string native; // the samples list: where the file is read
};

using TickedPaths = ObservedRows<TickedPath>;

} // namespace veskar::console
