#pragma once

#include "common/SevenZipTypes.h"

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

namespace veskar::sevenzip {

// The library is missing, lacks an entry point, or speaks another interface than ours.
class LibraryUnavailable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The 7-Zip library, loaded by its full path and unloaded with the last reference.
class Library {
public:
    // Loads and checks the library; throws LibraryUnavailable.
    static std::shared_ptr<Library> load(const std::filesystem::path& file);
    ~Library();
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    // A new 7z reader (its reference is the caller's: Release it); throws LibraryUnavailable
    // when the library can't make one.
    IInArchive* createReader() const;
    // A new 7z writer, likewise.
    IOutArchive* createWriter() const;
    // Strings and variants that the library hands out or takes over are its own.
    BSTR allocString(const wchar_t* text) const { return m_sysAllocString(text); }
    void freeString(BSTR text) const { m_sysFreeString(text); }
    void clear(PropVariant& value) const { m_variantClear(&value); }

private:
    Library() = default;
    using CreateObjectFn = HRESULT (*)(const Guid*, const Guid*, void**);
    using GetModulePropFn = HRESULT (*)(PROPID, PropVariant*);
    using SysAllocStringFn = BSTR (*)(const wchar_t*);
    using SysFreeStringFn = void (*)(BSTR);
    using VariantClearFn = HRESULT (*)(PropVariant*);

    void* m_handle = nullptr;
    CreateObjectFn m_createObject = nullptr;
    SysAllocStringFn m_sysAllocString = nullptr;
    SysFreeStringFn m_sysFreeString = nullptr;
    VariantClearFn m_variantClear = nullptr;
};

// A BSTR's text as UTF-8.
std::string utf8Of(const wchar_t* text);

} // namespace veskar::sevenzip
