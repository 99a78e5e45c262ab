// up.ini over any bytes: the recorded versions as the check reads them, and the one rewrite
// that records a version with its date, after which both read back and every other key of
// [Ver] is unchanged.
#include "FuzzSupport.h"
#include "common/UpdateManifest.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace veskar;
    auto path = fuzz::writeScratch("ui/up.ini", fuzz::textOf(data, size));
    ProfileFile before = ProfileFile::load(path);
    auto versions = recordedVersions(before);
    for (const auto& v : versions)
        fuzz::require(v != "0", "a stored 0 reads as a word");
    std::string date4 = before.read("Ver", "date4", "none");
    std::string snapshot = before.read("Ver", "Snapshot", "none");
    fuzz::require(recordVersions(path, {{"up1", "2.0920"}, {"Date1", "2026-12-13"}}).ok(),
                  "up.ini can be rewritten");
    ProfileFile after = ProfileFile::load(path);
    fuzz::require(after.read("Ver", "up1") == "2.0920", "up1 reads back");
    fuzz::require(after.read("Ver", "Date1") == "2026-12-13", "Date1 reads back");
    fuzz::require(recordedVersions(after)[0] == "2.0920", "the check sees the new version");
    fuzz::require(after.read("Ver", "date4", "none") == date4, "other keys are kept");
    fuzz::require(after.read("Ver", "Snapshot", "none") == snapshot, "other keys are kept");
    for (std::size_t k = 1; k < 5; ++k)
        fuzz::require(recordedVersions(after)[k] == versions[k], "other versions are kept");
    return 0;
}
