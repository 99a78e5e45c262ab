// The list-file cipher and ReadListFile over any bytes.
#include "FuzzSupport.h"
#include "common/ListCipher.h"
#include "common/ListSeeds.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace veskar;
    auto text = fuzz::textOf(data, size);
    std::string plain = DecodeLine(text, ScannerListFileSeed);
    // Whatever a line decodes to encodes back to a line that decodes to the same text (the
    // cipher cannot carry a NUL byte, which no list line holds).
    if (plain.find('\0') == std::string::npos)
        fuzz::require(DecodeLine(EncodeLine(plain, ThreatNameSeed), ThreatNameSeed) == plain,
                      "a decoded line survives encoding");
    std::vector<std::string> lines;
    (void)ReadListFile(fuzz::writeScratch("list.dat", text), LibrarySeed, lines);
    return 0;
}
