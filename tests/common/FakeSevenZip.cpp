// A library with the 7-Zip entry points that describes another interface layout (an IUnknown
// with a virtual destructor, as older builds had), or lacks CreateObject.
#include <cstdint>

extern "C" {

struct FakeVariant {
    std::uint16_t vt;
    std::uint16_t reserved[3];
    std::uint64_t value;
};

#ifndef WITHOUT_CREATE_OBJECT
__attribute__((visibility("default"))) std::int32_t CreateObject(const void*, const void*,
                                                                 void** object) {
    *object = nullptr;
    return static_cast<std::int32_t>(0x80040111);
}
#endif
__attribute__((visibility("default"))) std::int32_t GetModuleProp(std::uint32_t,
                                                                  FakeVariant* value) {
    value->vt = 19; // VT_UI4
    value->value = 1;
    return 0;
}
__attribute__((visibility("default"))) wchar_t* SysAllocString(const wchar_t*) {
    return nullptr;
}
__attribute__((visibility("default"))) void SysFreeString(wchar_t*) {}
__attribute__((visibility("default"))) std::int32_t VariantClear(FakeVariant*) {
    return 0;
}
}
