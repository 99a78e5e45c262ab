// The quarantine expander over any stream.
#include "FuzzSupport.h"
#include "scanner/QuarantineCodec.h"

#include <sstream>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace veskar;
    std::istringstream in(std::string(fuzz::textOf(data, size)));
    std::int64_t counted = 0;
    std::int64_t total = scanner::expandStream(in, [&](const char*, std::size_t n) {
        counted += static_cast<std::int64_t>(n);
        return counted < (64 << 20); // a bomb stops at 64 MB
    });
    // A negative total is not checked. Any other total must equal the sum of the chunk sizes that
    // the callback received.
    fuzz::require(total < 0 || total == counted, "the size is what was expanded");
    return 0;
}
