// The ZIP list reader over any file, with a small size limit.
#include "FuzzSupport.h"
#include "common/ZipList.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace veskar;
    auto path = fuzz::writeScratch("list.zip", fuzz::textOf(data, size));
    auto text = readZipListText(path, "wprtgo574xbhu", 1 << 20);
    fuzz::require(!text || text->size() <= 4u << 20, "the limit holds");
    return 0;
}
