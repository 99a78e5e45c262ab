/*
 * Quotes a path for an Exec line in two passes: for a$b the first gives "a\$b", the second
 * "a\\$b".
 */
#include "common/DesktopEntry.h"

namespace veskar {

std::string desktopExecArgument(const std::string& path) {
    std::string quoted = "\"";
    for (char c : path) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    std::string out;
    for (char c : quoted) {
        if (c == '\\') out += '\\';
        if (c == '%') out += '%';
        out += c;
    }
    return out;
}

} // namespace veskar
