// Measures the parts of a scan that the command line can't show apart: the signature store's
// load time and peak memory, the counting walk alone, and the one-core MD5 limit (the same
// bytes through OpenSSL's EVP with 256 KiB reads). Used by bench/scan.sh.
//
// The store loads as the programs load it, through its cache: the first load after the lists
// changed reads them and writes the cache, the next ones open it. `load` prints how
// ("cache opened", "cache written") after its figures; `load-lists` loads without the cache.
#include "common/Fingerprint.h"
#include "common/ProductSettings.h"
#include "common/SpecialFolders.h"
#include "scanner/Examiner.h"
#include "scanner/SignatureStore.h"

#include <time.h>

#include <chrono>
#include <fstream>
#include <iostream>
#include <string>

using namespace veskar;

namespace {

long peakKilobytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

const char* cacheWord(scanner::StoreCacheUse use) {
    switch (use) {
    case scanner::StoreCacheUse::Off:
        return "off";
    case scanner::StoreCacheUse::Opened:
        return "opened";
    case scanner::StoreCacheUse::Written:
        return "written";
    case scanner::StoreCacheUse::NotWritten:
        return "not-written";
    case scanner::StoreCacheUse::TooShort:
        return "too-short";
    }
    return "";
}

// The processor time of every thread of the process so far.
double cpuSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: scan_bench load PROGRAM_FOLDER | load-lists PROGRAM_FOLDER | "
                     "walk PROGRAM_FOLDER ROOT | md5 FILE_LIST\n";
        return 2;
    }
    std::string mode = argv[1];
    if (mode == "md5") {
        std::ifstream list(argv[2]);
        std::size_t files = 0;
        auto begin = std::chrono::steady_clock::now();
        for (std::string path; std::getline(list, path);)
            files += fileMd5Text(path).has_value();
        std::cout << "files " << files << " md5_seconds " << secondsSince(begin) << "\n";
        return 0;
    }
    std::filesystem::path folder = argv[2];
    auto settings = ProductSettings::load(folder);
    auto folders = BuildSpecialFolderList(settings.folderOverrides());
    scanner::StoreOptions options{settings.value(ProductKeys::ZipPassword),
                                  settings.maxListBytes()};
    options.useCache = mode != "load-lists";
    auto start = std::chrono::steady_clock::now();
    double cpuStart = cpuSeconds();
    auto load = scanner::LoadSignatureStore(folder, options, folders);
    double loadSeconds = secondsSince(start);
    double loadCpuSeconds = cpuSeconds() - cpuStart;
    if (load.error) {
        std::cerr << *load.error << "\n";
        return 1;
    }
    if (mode == "load" || mode == "load-lists") {
        // Fields 1, 5 and 7 (keys, seconds, peak) are read by bench/scan.py.
        std::cout << "keys " << load.store.signatureKeys.size() << " names "
                  << load.store.signatureNames.size() << " load_seconds " << loadSeconds
                  << " peak_kb " << peakKilobytes() << " cache " << cacheWord(load.cacheUse)
                  << " cpu_seconds " << loadCpuSeconds << "\n";
        if (load.cacheProblem) std::cerr << *load.cacheProblem << "\n";
        return 0;
    }
    if (mode == "walk" && argc == 4) {
        auto drives = settings.drives();
        scanner::ListedPaths listed;
        std::atomic<scanner::ScanSpeed> speed{scanner::ScanSpeed::Fast};
        scanner::SessionState session;
        scanner::Examiner examiner(
            scanner::ExamineContext{load.store, folders, drives, listed, speed, session, true});
        start = std::chrono::steady_clock::now();
        examiner.CountFilesUnder(argv[3]);
        std::cout << "files " << session.totalFileCount << " walk_seconds " << secondsSince(start)
                  << "\n";
        return 0;
    }
    std::cerr << "unknown mode\n";
    return 2;
}
