// A Wine prefix's user.reg and system.reg of any content (cut at the first form feed): the
// folders read from them stay within the length a value may have, and so does the work, as
// the address space is capped.
#include "FuzzSupport.h"
#include "platform/WineRegistry.h"

namespace {

const bool capped = (veskar::test::capAddressSpaceGrowth(512), true);

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace veskar;
    (void)capped;
    auto text = fuzz::textOf(data, size);
    std::size_t cut = text.find('\f');
    auto user = platform::WineRegistryFile::parse(text.substr(0, cut));
    auto system = platform::WineRegistryFile::parse(
        cut == std::string_view::npos ? std::string_view() : text.substr(cut + 1));
    std::size_t warnings = 0;
    auto folders = platform::prefixFoldersOf(user, system, [&](const std::string&) { ++warnings; });
    // At most three bytes of UTF-8 for each UTF-16 unit Windows counts.
    constexpr std::size_t MaxBytes = 3 * platform::MaxPrefixValueLength;
    for (const auto& [csidl, folder] : folders.byCsidl)
        fuzz::require(folder.size() <= MaxBytes, "a folder within the length of a value");
    fuzz::require(!folders.temp || folders.temp->size() <= MaxBytes,
                  "the temporary folder within the length of a value");
    fuzz::require(warnings < 64, "each dropped value warned about once");
    return 0;
}
