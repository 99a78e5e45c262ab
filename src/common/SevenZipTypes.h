/*
 * Declares the 7-Zip library's calling interface as plain C++: result codes, the Guid layout and
 * interface ids, property ids, variant types, the 16-byte PropVariant and abstract classes whose
 * virtual slots follow the library's order. The other files cast objects from CreateObject to
 * these classes and implement callbacks by deriving from them, so declaration order is part of the
 * binary contract. Adding, removing or reordering a virtual function shifts every slot after it.
 */
#pragma once

// The calling interface of the 7-Zip library (7z.so) as its CreateObject hands it out: COM-
// style interfaces whose virtual tables start with QueryInterface, AddRef and Release (and no
// destructor), with the library's identifiers, property ids and result codes.

#include <cstdint>

namespace veskar::sevenzip {

using HRESULT = std::int32_t;
using PROPID = std::uint32_t;
using VARTYPE = std::uint16_t;
using BSTR = wchar_t*;

// Result codes are signed 32-bit values; the failure codes have the top bit set, so they are
// negative once cast.
inline constexpr HRESULT S_OK_ = 0;
inline constexpr HRESULT S_FALSE_ = 1;
inline constexpr HRESULT E_NOTIMPL_ = static_cast<HRESULT>(0x80004001);
inline constexpr HRESULT E_NOINTERFACE_ = static_cast<HRESULT>(0x80004002);
inline constexpr HRESULT E_ABORT_ = static_cast<HRESULT>(0x80004004);
inline constexpr HRESULT E_FAIL_ = static_cast<HRESULT>(0x80004005);
inline constexpr HRESULT E_INVALIDARG_ = static_cast<HRESULT>(0x80070057);

// Fields of 4, 2, 2 and 8 bytes, 16 in all, compared field by field when a QueryInterface matches
// an id.
struct Guid {
    std::uint32_t data1;
    std::uint16_t data2;
    std::uint16_t data3;
    std::uint8_t data4[8];
    bool operator==(const Guid&) const = default;
};

// 23170F69-40C1-278A-0000-00yy00xx0000: the library's interface identifiers.
constexpr Guid interfaceId(std::uint8_t group, std::uint8_t id) {
    // group lands in the fourth byte of data4 and id in the sixth: interfaceId(0x03, 0x02) gives
    // data4 {0,0,0,3,0,2,0,0}.
    return Guid{0x23170F69, 0x40C1, 0x278A, {0, 0, 0, group, 0, id, 0, 0}};
}
inline constexpr Guid IID_IUnknown_ = {0, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr Guid IID_ISequentialInStream = interfaceId(0x03, 0x01);
inline constexpr Guid IID_ISequentialOutStream = interfaceId(0x03, 0x02);
inline constexpr Guid IID_IInStream = interfaceId(0x03, 0x03);
inline constexpr Guid IID_IOutStream = interfaceId(0x03, 0x04);
inline constexpr Guid IID_IProgress = interfaceId(0x00, 0x05);
inline constexpr Guid IID_ICryptoGetTextPassword = interfaceId(0x05, 0x10);
inline constexpr Guid IID_ICryptoGetTextPassword2 = interfaceId(0x05, 0x11);
inline constexpr Guid IID_ISetProperties = interfaceId(0x06, 0x03);
inline constexpr Guid IID_IArchiveOpenCallback = interfaceId(0x06, 0x10);
inline constexpr Guid IID_IArchiveExtractCallback = interfaceId(0x06, 0x20);
inline constexpr Guid IID_IInArchive = interfaceId(0x06, 0x60);
inline constexpr Guid IID_IArchiveUpdateCallback = interfaceId(0x06, 0x80);
inline constexpr Guid IID_IArchiveUpdateCallback2 = interfaceId(0x06, 0x82);
inline constexpr Guid IID_IOutArchive = interfaceId(0x06, 0xA0);
// The 7z format handler: 23170F69-40C1-278A-1000-000110070000.
inline constexpr Guid CLSID_Format7z = {
    0x23170F69, 0x40C1, 0x278A, {0x10, 0, 0, 0x01, 0x10, 0x07, 0, 0}};

// Property ids.
inline constexpr PROPID kpidPath = 3;
inline constexpr PROPID kpidIsDir = 6;
inline constexpr PROPID kpidSize = 7;
inline constexpr PROPID kpidAttrib = 9;
inline constexpr PROPID kpidMTime = 12;
inline constexpr PROPID kpidIsAnti = 21;

// Variant types.
inline constexpr VARTYPE VT_EMPTY_ = 0;
inline constexpr VARTYPE VT_BOOL_ = 11;
inline constexpr VARTYPE VT_UI4_ = 19;
inline constexpr VARTYPE VT_UI8_ = 21;
inline constexpr VARTYPE VT_BSTR_ = 8;
inline constexpr VARTYPE VT_FILETIME_ = 64;

// The two 32-bit halves of a 64-bit tick count, low first, as fileTimeOf fills them.
struct FileTime {
    std::uint32_t low;
    std::uint32_t high;
};

// The 2-byte type and six reserved bytes come before an 8-byte union; the static_assert pins the
// total at 16 bytes.
struct PropVariant {
    VARTYPE vt = VT_EMPTY_;
    std::uint16_t reserved1 = 0, reserved2 = 0, reserved3 = 0;
    union {
        std::int16_t boolVal;
        std::uint32_t ulVal;
        std::uint64_t uhVal;
        BSTR bstrVal;
        FileTime filetime;
    };
    // Setting the 8-byte uhVal zeroes the whole union, whatever member is read later.
    PropVariant() : uhVal(0) {}
};
static_assert(sizeof(PropVariant) == 16);

// Ask modes and operation results of an extraction.
inline constexpr std::int32_t AskExtract = 0;
// Both are 0; ExtractCallback compares ask modes and results against these values.
inline constexpr std::int32_t OperationOk = 0;

// The interfaces, slot by slot.
class IUnknownLike {
public:
    // These three slots open every interface below; there is no virtual destructor, so objects are
    // let go through Release rather than deleted through these pointers.
    virtual HRESULT QueryInterface(const Guid& iid, void** object) = 0;
    virtual std::uint32_t AddRef() = 0;
    virtual std::uint32_t Release() = 0;
};

class ISequentialInStream : public IUnknownLike {
public:
    virtual HRESULT Read(void* data, std::uint32_t size, std::uint32_t* processed) = 0;
};

class IInStream : public ISequentialInStream {
public:
    virtual HRESULT Seek(std::int64_t offset, std::uint32_t origin, std::uint64_t* position) = 0;
};

class ISequentialOutStream : public IUnknownLike {
public:
    virtual HRESULT Write(const void* data, std::uint32_t size, std::uint32_t* processed) = 0;
};

class IProgress : public IUnknownLike {
public:
    virtual HRESULT SetTotal(std::uint64_t total) = 0;
    virtual HRESULT SetCompleted(const std::uint64_t* completed) = 0;
};

class IArchiveOpenCallback : public IUnknownLike {
public:
    virtual HRESULT SetTotal(const std::uint64_t* files, const std::uint64_t* bytes) = 0;
    virtual HRESULT SetCompleted(const std::uint64_t* files, const std::uint64_t* bytes) = 0;
};

// Derives from IProgress, so SetTotal and SetCompleted take the two slots after the IUnknown ones.
class IArchiveExtractCallback : public IProgress {
public:
    virtual HRESULT GetStream(std::uint32_t index, ISequentialOutStream** stream,
                              std::int32_t askMode) = 0;
    virtual HRESULT PrepareOperation(std::int32_t askMode) = 0;
    virtual HRESULT SetOperationResult(std::int32_t result) = 0;
};

class IOutStream : public ISequentialOutStream {
public:
    virtual HRESULT Seek(std::int64_t offset, std::uint32_t origin, std::uint64_t* position) = 0;
    virtual HRESULT SetSize(std::uint64_t size) = 0;
};

// Likewise after IProgress's two slots; UpdateCallback adds the password interface as a separate
// base.
class IArchiveUpdateCallback : public IProgress {
public:
    virtual HRESULT GetUpdateItemInfo(std::uint32_t index, std::int32_t* newData,
                                      std::int32_t* newProperties,
                                      std::uint32_t* indexInArchive) = 0;
    virtual HRESULT GetProperty(std::uint32_t index, PROPID id, PropVariant* value) = 0;
    virtual HRESULT GetStream(std::uint32_t index, ISequentialInStream** stream) = 0;
    virtual HRESULT SetOperationResult(std::int32_t result) = 0;
};

class ICryptoGetTextPassword2 : public IUnknownLike {
public:
    virtual HRESULT CryptoGetTextPassword2(std::int32_t* isDefined, BSTR* password) = 0;
};

class IOutArchive : public IUnknownLike {
public:
    // count is the number of items the callback will be asked about, indexed from 0.
    virtual HRESULT UpdateItems(ISequentialOutStream* stream, std::uint32_t count,
                                IArchiveUpdateCallback* callback) = 0;
    virtual HRESULT GetFileTimeType(std::uint32_t* type) = 0;
};

class ISetProperties : public IUnknownLike {
public:
    // names and values are parallel arrays of count entries.
    virtual HRESULT SetProperties(const wchar_t* const* names, const PropVariant* values,
                                  std::uint32_t count) = 0;
};

class IInArchive : public IUnknownLike {
public:
    // maxCheckStartPosition bounds how far into the stream the reader looks for a signature;
    // extractArchive passes a pointer to 0.
    virtual HRESULT Open(IInStream* stream, const std::uint64_t* maxCheckStartPosition,
                         IArchiveOpenCallback* callback) = 0;
    virtual HRESULT Close() = 0;
    virtual HRESULT GetNumberOfItems(std::uint32_t* count) = 0;
    virtual HRESULT GetProperty(std::uint32_t index, PROPID id, PropVariant* value) = 0;
    // A null indices pointer with count 0xFFFFFFFF means all items; testMode 0 extracts rather
    // than tests.
    virtual HRESULT Extract(const std::uint32_t* indices, std::uint32_t count,
                            std::int32_t testMode, IArchiveExtractCallback* callback) = 0;
    virtual HRESULT GetArchiveProperty(PROPID id, PropVariant* value) = 0;
    virtual HRESULT GetNumberOfProperties(std::uint32_t* count) = 0;
    virtual HRESULT GetPropertyInfo(std::uint32_t index, BSTR* name, PROPID* id, VARTYPE* type) = 0;
    virtual HRESULT GetNumberOfArchiveProperties(std::uint32_t* count) = 0;
    virtual HRESULT GetArchivePropertyInfo(std::uint32_t index, BSTR* name, PROPID* id,
                                           VARTYPE* type) = 0;
};

} // namespace veskar::sevenzip
