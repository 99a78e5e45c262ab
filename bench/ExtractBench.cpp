// Times the updater's unpacking of a 7z package. Used by bench/extract.sh.
#include "common/SevenZipExtract.h"

#include <chrono>
#include <iostream>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: extract_bench ARCHIVE TARGET\n";
        return 2;
    }
    // The library is loaded from a fixed p7zip path before the clock starts, so only the
    // extraction itself is timed.
    auto library = veskar::sevenzip::Library::load("/usr/lib/p7zip/7z.so");
    auto start = std::chrono::steady_clock::now();
    auto report = veskar::sevenzip::extractArchive(*library, argv[1], argv[2]);
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::cout << "files " << report.written << " seconds " << seconds << "\n";
    // The exit status is 0 when the report is ok, 1 otherwise, and 2 for wrong arguments.
    return report.ok() ? 0 : 1;
}
