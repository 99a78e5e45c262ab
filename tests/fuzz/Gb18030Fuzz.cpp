// The ANSI (GB18030) text reader over any bytes.
#include "FuzzSupport.h"
#include "platform/Gb18030.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace veskar;
    auto text = fuzz::textOf(data, size);
    std::string utf8 = ansiToUtf8(text);
    // Valid UTF-8 comes out, and it goes back to GB18030 and returns unchanged.
    fuzz::require(ansiToUtf8(utf8ToAnsi(utf8)) == utf8, "GB18030 round trip");
    (void)utf8ToAnsi(text);
    return 0;
}
