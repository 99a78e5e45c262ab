// A library with the 7-Zip entry points that describes another interface layout (an IUnknown
// with a virtual destructor, as older builds had), or lacks CreateObject.
#include "common/SevenZipTypes.h"

using namespace veskar::sevenzip;

extern "C" {

#ifndef WITHOUT_CREATE_OBJECT
__attribute__((visibility("default"))) HRESULT CreateObject(const Guid*, const Guid*,
                                                            void** object) {
    *object = nullptr;
    return static_cast<HRESULT>(0x80040111);
}
#endif
__attribute__((visibility("default"))) HRESULT GetModuleProp(PROPID, PropVariant* value) {
    value->vt = VT_UI4_;
    value->ulVal = 1;
    return S_OK_;
}
__attribute__((visibility("default"))) BSTR SysAllocString(const wchar_t*) {
    return nullptr;
}
__attribute__((visibility("default"))) void SysFreeString(BSTR) {}
__attribute__((visibility("default"))) HRESULT VariantClear(PropVariant*) {
    return S_OK_;
}
}
