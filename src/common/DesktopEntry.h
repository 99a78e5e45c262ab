#pragma once

#include <string>

namespace veskar {

// A path as one argument of a desktop entry's Exec line (XDG desktop entries, the file
// managers' actions): in double quotes, with the characters special there escaped, then "\"
// and "%" escaped once more for the entry's own string rules. No shell ever splits it.
std::string desktopExecArgument(const std::string& path);

} // namespace veskar
