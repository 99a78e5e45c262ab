// The profile (ini) reader over any file, with a write into it.
#include "FuzzSupport.h"
#include "common/ProductSettings.h"
#include "common/ProfileFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace veskar;
    auto path = fuzz::writeScratch("pf/product.ini", fuzz::textOf(data, size));
    // The reads whose results are discarded only need to finish without crashing on any file
    // content.
    ProfileFile ini = ProfileFile::load(path);
    (void)ini.read("drives", "C");
    (void)ini.readInt("signatures", "max_list_mb", 512);
    ProductSettings settings = ProductSettings::load(path.parent_path());
    (void)settings.drives();
    (void)settings.driveWarnings();
    (void)settings.maxListBytes();
    ini.write("Section", "Key", "value");
    // The key is read back with different letter case, so the check also requires section and key
    // lookup to ignore case ("Section" against "section", "Key" against "KEY").
    fuzz::require(ini.read("section", "KEY") == "value", "a written key reads back");
    return 0;
}
