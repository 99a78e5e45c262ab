#pragma once

#include "common/Result.h"

#include <filesystem>

namespace veskar::tools {

// Lays out a demo program folder in `folder`: every list file, a small signature set, location
// and watched-folder lists, and a demo drive C: in folder/drive_c that product.ini maps. The
// drive holds a few harmless "MZ" files signed as threats of different kinds.
Result<void> layOutDemo(const std::filesystem::path& folder);

} // namespace veskar::tools
