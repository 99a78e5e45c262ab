// Times the snapshot's creation over a whole drive and a check of executables against it,
// the way the console's "系统快照" tab runs them. Used by bench/snapshot.sh.
#include "common/ProductSettings.h"
#include "console/SnapshotWalk.h"

#include <chrono>
#include <iostream>

using namespace veskar;

namespace {

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: snapshot_bench PROGRAM_FOLDER ROOT\n";
        return 2;
    }
    auto settings = ProductSettings::load(argv[1]);
    auto drives = settings.drives();
    JobControl job;
    auto start = std::chrono::steady_clock::now();
    auto created = console::collectSnapshotFolder(argv[2], drives, job);
    double createSeconds = secondsSince(start);
    console::SnapshotEntries entries;
    for (const auto& entry : created.entries)
        entries.insert(console::foldedEntry(entry));
    start = std::chrono::steady_clock::now();
    auto checked = console::checkSnapshotFolder(argv[2], drives, entries, true, job);
    double checkSeconds = secondsSince(start);
    std::cout << "files " << created.entries.size() << " create_seconds " << createSeconds
              << " check_seconds " << checkSeconds << " listed " << checked.listed.size() << "\n";
    return created.rootFound ? 0 : 1;
}
