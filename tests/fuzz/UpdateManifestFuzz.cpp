// The update manifest "up.txt" over any bytes: its lines, the issued= date and the version
// comparison against recorded versions.
#include "FuzzSupport.h"
#include "common/UpdateManifest.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace veskar;
    UpdateManifest manifest = parseManifest(fuzz::textOf(data, size));
    // Input longer than MaxManifestBytes must give no lines at all.
    fuzz::require(size <= MaxManifestBytes || manifest.lines.empty(),
                  "a manifest past the bound is not read");
    // issued is only set from a sixth line beginning with issued=, and only when that line holds a
    // real date.
    if (manifest.issued) {
        fuzz::require(manifest.issued->ok(), "an issued date is a real date");
        fuzz::require(manifest.lines.size() > 5 && manifest.lines[5].starts_with("issued="),
                      "the date comes from the sixth line");
    }
    // Recorded versions for the five components that the manifest's first five lines are compared
    // against.
    std::array<std::string, 5> recorded{"2.0918", "1.2", "4.1", "1.0", "1.0"};
    std::string result = CompareVersions(manifest.lines, recorded);
    // One character per component, 1 or 2; a 2 marks a component whose manifest line is newer.
    fuzz::require(result.size() == 5 && result.find_first_not_of("12") == std::string::npos,
                  "five characters of 1 and 2");
    // With fewer than five lines nothing can be newer, so the result is 11111.
    if (manifest.lines.size() < 5) fuzz::require(result == "11111", "fewer than five lines");
    // Each 2 must agree with the single-component comparison at the same position.
    for (std::size_t k = 0; k < 5 && k < manifest.lines.size(); ++k)
        if (result[k] == '2')
            fuzz::require(compareVersions(manifest.lines[k], recorded[k]) > 0,
                          "a newer component has a greater number");
    // Against itself nothing is newer.
    if (manifest.lines.size() >= 5) {
        // The first five manifest lines used as the recorded versions.
        std::array<std::string, 5> same;
        for (std::size_t k = 0; k < 5; ++k)
            same[k] = manifest.lines[k];
        fuzz::require(CompareVersions(manifest.lines, same) == "11111", "not newer than itself");
    }
    return 0;
}
