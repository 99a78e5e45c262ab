// A 7z package of any content unpacked through the 7-Zip library into a fresh folder:
// nothing is written outside it, only plain files land in it, no temporary is left behind,
// and the files are no more than the report says were written. Files are capped at 64 MB.
#include "FuzzSupport.h"
#include "common/SevenZipExtract.h"

#include <csignal>

namespace {

namespace fs = std::filesystem;

std::size_t entriesBelow(const fs::path& folder) {
    std::size_t n = 0;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        ++n;
    return n;
}

const veskar::sevenzip::Library& library() {
    static const auto loaded = [] {
        // A package that unpacks to more than this fails its item instead of filling the disk.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        limit.rlim_cur = limit.rlim_max = 64u << 20;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        return veskar::sevenzip::Library::load("/usr/lib/p7zip/7z.so");
    }();
    return *loaded;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace veskar;
    const auto& lib = library();
    auto base = fuzz::scratch() / "7z";
    fs::remove_all(base);
    auto archive = fuzz::writeScratch("7z/in/package.7z", fuzz::textOf(data, size));
    auto target = base / "out/target";
    auto report = sevenzip::extractArchive(lib, archive, target);
    // base holds in/package.7z and, once made, out/target with what was unpacked.
    std::size_t expected = 2 + (fs::exists(target) ? 2 + entriesBelow(target) : 0);
    fuzz::require(entriesBelow(base) == expected, "nothing written outside the target folder");
    std::size_t files = 0;
    std::error_code ec;
    for (fs::directory_iterator it(target, ec), end; !ec && it != end; it.increment(ec)) {
        fuzz::require(it->symlink_status().type() == fs::file_type::regular,
                      "only plain files are unpacked");
        fuzz::require(!it->path().filename().string().starts_with(".veskar-unpack-"),
                      "no temporary is left");
        ++files;
    }
    fuzz::require(files <= report.written, "every file was reported written");
    fuzz::require(report.opened || report.written == 0, "nothing is written from a non-archive");
    fs::remove_all(base);
    return 0;
}
