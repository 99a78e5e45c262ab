// /proc/PID/maps and /proc/PID/cmdline text of any content. Paths that begin with "@/" stand
// for a sandbox holding drive C: and Wine's builtin folders, so the module walk (which opens
// each mapped file) runs only on inputs whose every path is inside the sandbox.
#include "FuzzSupport.h"
#include "platform/ProcessModules.h"

#include <algorithm>
#include <unordered_set>

namespace {

namespace fs = std::filesystem;

// Lays out the sandbox once per process under scratch/maps. It holds an executable and a text file
// in drive C:'s windows folder, a file named like a shared library that still starts with "MZ",
// and one builtin DLL in each of Wine's x86_64 and i386 builtin folders.
const fs::path& sandbox() {
    static const fs::path root = [] {
        using veskar::fuzz::writeScratch;
        writeScratch("maps/c/windows/app.exe", "MZ app");
        writeScratch("maps/c/windows/readme.txt", "text");
        writeScratch("maps/c/lib.so.1", "MZ but a library by name");
        writeScratch("maps/lib/wine/x86_64-windows/kernel32.dll", "MZ builtin");
        writeScratch("maps/lib/wine/i386-windows/user32.dll", "MZ builtin 32");
        return veskar::fuzz::scratch() / "maps";
    }();
    return root;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace veskar;
    std::string text(fuzz::textOf(data, size));
    const std::string root = sandbox().string();
    // Only the '@' is replaced, so "@/c/lib.so.1" becomes the root followed by "/c/lib.so.1". The
    // search then resumes at the '/' after the inserted root, so any "@/" inside the root's own
    // text is never matched.
    for (std::size_t at = 0; (at = text.find("@/", at)) != std::string::npos; at += root.size())
        text.replace(at, 1, root);

    auto files = platform::mappedFilesOf(text);
    std::unordered_set<std::string> seen;
    // The flag stays true when no file is mapped, so such inputs still run the module walk.
    bool insideSandbox = true;
    for (const auto& file : files) {
        std::string path = file.string();
        fuzz::require(!path.empty() && path[0] == '/', "a mapped file has an absolute path");
        fuzz::require(!path.ends_with(" (deleted)"), "deleted files are left out");
        fuzz::require(seen.insert(path).second, "each file once");
        auto relative = file.lexically_normal().lexically_relative(sandbox());
        insideSandbox = insideSandbox && !relative.empty() && *relative.begin() != "..";
    }

    platform::DriveMap drives;
    drives.assign('C', sandbox() / "c");
    if (insideSandbox)
        for (const auto& module : platform::modulesFromMaps(text, drives, "C:\\windows"))
            fuzz::require(module.starts_with("C:\\"), "a module is on drive C:");

    std::vector<std::string> argv;
    // The same text is also read as a command line split at NUL bytes, the way /proc/PID/cmdline
    // lays out its arguments.
    for (auto arg : fuzz::piecesOf(text, '\0'))
        argv.emplace_back(arg);
    // For each executable name, imageOf must give either nothing or a drive path such as
    // "C:\windows\app.exe", where ':' sits at index 1.
    for (const char* exe : {"/usr/bin/wine", "/usr/bin/bash"}) {
        auto image = platform::imageOf(argv, exe, drives);
        fuzz::require(image.empty() || (image.size() >= 3 && image[1] == ':'),
                      "an image is a Windows path");
    }
    return 0;
}
