// toNative over any text: a path is either refused or stays below its drive's root.
#include "FuzzSupport.h"
#include "platform/DriveMap.h"
#include "platform/WindowsName.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace veskar;
    // The root is built once per process and shared by every input, with a windows/system32 folder
    // below it so the same folder tree exists on each run.
    static const auto root = [] {
        auto r = fuzz::scratch() / "drive_c";
        std::filesystem::create_directories(r / "windows/system32");
        return r;
    }();
    platform::DriveMap map;
    map.assign('C', root.string() + "/"); // a root written with a trailing separator
    auto text = fuzz::textOf(data, size);
    if (auto native = map.toNative(text)) {
        // lexically_relative gives an empty path, or one whose first part is "..", for a path not
        // below the root. For example, with root /tmp/f/drive_c, the native path /tmp/f/other
        // gives "../other", which the next check refuses.
        auto relative = native->lexically_normal().lexically_relative(root);
        fuzz::require(!relative.empty() && *relative.begin() != "..", "never outside the root");
        auto windows = map.toWindows(*native);
        fuzz::require(windows.has_value(), "a native path under the root has a Windows form");
        // The comparison is against the normalised path, so a toNative result that holds "." parts
        // or doubled separators still counts as leading back.
        fuzz::require(map.toNative(*windows) == native->lexically_normal(),
                      "the Windows form leads back");
    }
    std::string name(text);
    // Names holding '/' or a NUL byte are skipped, since neither can be part of a single native
    // file name.
    if (name.find('/') == std::string::npos && name.find('\0') == std::string::npos)
        fuzz::require(platform::nativeNameOf(platform::windowsNameOf(name)) == name,
                      "every native name round-trips");
    return 0;
}
