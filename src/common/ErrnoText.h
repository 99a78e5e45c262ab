#pragma once

#include <string>

namespace veskar {

// What a system error code means, in the words the user reads ("没有访问权限", "磁盘已满",
// ...); a code without a wording of its own gives "读写错误（错误码 N）".
std::string errnoText(int code);

} // namespace veskar
