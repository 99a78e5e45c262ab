/*
 * Loads the 7-Zip shared library with dlopen, resolves its entry points and checks its interface
 * layout before any object is made from it. load throws LibraryUnavailable at the first missing
 * piece; the handle lives until the last shared_ptr reference runs the destructor. createReader
 * and createWriter make 7z objects through CreateObject, and utf8Of turns the library's wide
 * strings into UTF-8.
 */
#include "common/SevenZipLibrary.h"

#include "platform/Utf8.h"

#include <dlfcn.h>

namespace veskar::sevenzip {

namespace {

// GetModuleProp(0): the layout of IUnknown; 0 means no virtual destructor in the table, the
// layout our interface classes have.
constexpr PROPID ModulePropInterfaceType = 0;

} // namespace

std::shared_ptr<Library> Library::load(const std::filesystem::path& file) {
    std::shared_ptr<Library> library(new Library);
    // RTLD_NOW resolves every symbol at load, so a broken library fails here; RTLD_LOCAL keeps its
    // symbols out of the global namespace.
    library->m_handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    // A throw here or below drops library, whose destructor dlcloses any handle already open.
    if (!library->m_handle)
        throw LibraryUnavailable("cannot load the 7-Zip library " + file.string() + ": " +
                                 ::dlerror());
    auto symbol = [&](const char* name) {
        void* address = ::dlsym(library->m_handle, name);
        if (!address)
            throw LibraryUnavailable("the 7-Zip library " + file.string() + " has no " + name);
        return address;
    };
    library->m_createObject = reinterpret_cast<CreateObjectFn>(symbol("CreateObject"));
    auto getModuleProp = reinterpret_cast<GetModulePropFn>(symbol("GetModuleProp"));
    library->m_sysAllocString = reinterpret_cast<SysAllocStringFn>(symbol("SysAllocString"));
    library->m_sysFreeString = reinterpret_cast<SysFreeStringFn>(symbol("SysFreeString"));
    library->m_variantClear = reinterpret_cast<VariantClearFn>(symbol("VariantClear"));
    // Checked after all entry points are found: a library with another table layout would misplace
    // every virtual call.
    PropVariant layout;
    if (getModuleProp(ModulePropInterfaceType, &layout) != S_OK_ || layout.vt != VT_UI4_ ||
        layout.ulVal != 0)
        throw LibraryUnavailable("the 7-Zip library " + file.string() +
                                 " uses another interface layout");
    return library;
}

Library::~Library() {
    if (m_handle) ::dlclose(m_handle);
}

IInArchive* Library::createReader() const {
    void* object = nullptr;
    if (m_createObject(&CLSID_Format7z, &IID_IInArchive, &object) != S_OK_ || !object)
        throw LibraryUnavailable("the 7-Zip library has no 7z reader");
    return static_cast<IInArchive*>(object);
}

IOutArchive* Library::createWriter() const {
    void* object = nullptr;
    if (m_createObject(&CLSID_Format7z, &IID_IOutArchive, &object) != S_OK_ || !object)
        throw LibraryUnavailable("the 7-Zip library has no 7z writer");
    return static_cast<IOutArchive*>(object);
}

std::string utf8Of(const wchar_t* text) {
    std::string out;
    for (; text && *text; ++text) {
        auto c = static_cast<char32_t>(*text);
        // Each wchar_t is taken as one code point; values past 0x10FFFF or in D800–DFFF become
        // U+FFFD, so a UTF-16 surrogate pair turns into two replacement characters.
        platform::appendUtf8(out, c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF) ? 0xFFFD : c);
    }
    return out;
}

} // namespace veskar::sevenzip
