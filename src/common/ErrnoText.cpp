/*
 * Turns an errno value into user wording by a linear search of a fixed table, where the first
 * matching row wins. A code the table lacks gets a generic text that carries the number.
 */
#include "common/ErrnoText.h"

#include <cerrno>

namespace veskar {

namespace {

struct Wording {
    int code;
    const char* text;
};

// One wording per cause; several codes may share one.
constexpr Wording Wordings[] = {
    {EACCES, "没有访问权限"},
    {EPERM, "没有访问权限"},
    {EROFS, "磁盘是只读的"},
    {ENOSPC, "磁盘已满"},
    {EDQUOT, "磁盘已满（超出配额）"},
    {ENOENT, "文件或文件夹不存在"},
    {EISDIR, "这是一个文件夹，不是文件"},
    {ENOTDIR, "路径中的某一级不是文件夹"},
    {ENAMETOOLONG, "文件名太长"},
    {ELOOP, "路径中有符号链接，为安全起见没有跟随"},
    {EXDEV, "路径指向驱动器以外"},
    {EINVAL, "不是普通文件"},
    {EIO, "磁盘读写出错"},
    {EBUSY, "文件正在被使用"},
    {ETXTBSY, "文件正在被使用"},
    {EEXIST, "文件已经存在"},
    {EMFILE, "同时打开的文件太多"},
    {ENFILE, "同时打开的文件太多"},
    {ENOMEM, "内存不足"},
    {EFBIG, "文件太大"},
    {ENXIO, "设备不存在"},
    {ENODEV, "设备不存在"},
};

} // namespace

std::string errnoText(int code) {
    for (const auto& wording : Wordings)
        if (wording.code == code) return wording.text;
    // Zero and negative codes end up here too, since every listed constant is positive; for
    // example, 0 gives 读写错误（错误码 0）.
    return "读写错误（错误码 " + std::to_string(code) + "）";
}

} // namespace veskar
