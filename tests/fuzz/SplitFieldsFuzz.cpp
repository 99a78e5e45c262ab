// SplitFields over any text.
#include "FuzzSupport.h"
#include "common/SplitFields.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace veskar;
    auto text = fuzz::textOf(data, size);
    for (char separator : {';', ','}) {
        // Joining the pieces with the same separator must rebuild the text. For "a;;b" this means
        // the empty field between the two separators is kept, not dropped.
        auto pieces = SplitFields(text, separator);
        std::string joined;
        for (std::size_t i = 0; i < pieces.size(); ++i)
            joined += (i ? std::string(1, separator) : std::string()) + pieces[i];
        fuzz::require(joined == text, "the pieces join back to the text");
    }
    return 0;
}
