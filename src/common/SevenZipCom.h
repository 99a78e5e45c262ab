/*
 * Implements the program's side of the 7-Zip library's COM-style interfaces over POSIX file
 * descriptors. ComObject supplies reference counting and interface lookup to the stream classes,
 * Ref holds a pointer and releases it at scope exit, and the streams map the library's Read,
 * Write, Seek and SetSize onto read, writeAll, lseek and ftruncate. A stream starts with one
 * reference, which a Ref taking it adopts without adding another, so the object is deleted when
 * the library and that Ref have both released it.
 */
#pragma once

// Our side of the 7-Zip library's interfaces: reference counting, a held reference, a file as
// an input stream.

#include "common/SevenZipTypes.h"
#include "common/TextFile.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <initializer_list>
#include <vector>

namespace veskar::sevenzip {

// Reference counting and QueryInterface for our side of the interfaces; the object deletes
// itself with its last reference.
template <typename Interface> class ComObject : public Interface {
public:
    // The ids are the interfaces answered besides IID_IUnknown_.
    explicit ComObject(std::initializer_list<Guid> ids) : m_ids(ids) {}
    virtual ~ComObject() = default;
    // Every successful query adds a reference that the caller must release; on failure *object is
    // set to null.
    HRESULT QueryInterface(const Guid& iid, void** object) override {
        if (iid == IID_IUnknown_) {
            *object = static_cast<Interface*>(this);
            AddRef();
            return S_OK_;
        }
        for (const Guid& id : m_ids)
            if (id == iid) {
                *object = static_cast<Interface*>(this);
                AddRef();
                return S_OK_;
            }
        *object = nullptr;
        return E_NOINTERFACE_;
    }
    std::uint32_t AddRef() override { return ++m_references; }
    std::uint32_t Release() override {
        std::uint32_t left = --m_references;
        // delete this requires objects created with new, and the object must not be used after the
        // last Release.
        if (left == 0) delete this;
        return left;
    }

private:
    std::vector<Guid> m_ids;
    // Starting at 1 gives the creator the first reference.
    std::atomic<std::uint32_t> m_references{1};
};

// Holds one reference and releases it.
template <typename T> class Ref {
public:
    // The pointer's existing reference is adopted, not added to, and copying is deleted so that it
    // is released exactly once.
    explicit Ref(T* object = nullptr) : m_object(object) {}
    ~Ref() {
        if (m_object) m_object->Release();
    }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    T* operator->() const { return m_object; }
    T* get() const { return m_object; }

private:
    T* m_object;
};

// The library's Seek (origin 0 start, 1 current, 2 end) on a file descriptor.
inline HRESULT seekFile(int fd, std::int64_t offset, std::uint32_t origin,
                        std::uint64_t* position) {
    // Origins other than 0, 1 and 2 give E_INVALIDARG_.
    int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : -1;
    if (whence < 0) return E_INVALIDARG_;
    off_t at = ::lseek(fd, offset, whence);
    if (at < 0) return E_FAIL_;
    if (position) *position = static_cast<std::uint64_t>(at);
    return S_OK_;
}

// A file descriptor as the library's output stream; it closes the descriptor when it owns it.
class FileOutStream : public ComObject<IOutStream> {
public:
    FileOutStream(int fd, bool owned)
        : ComObject({IID_ISequentialOutStream, IID_IOutStream}), m_fd(fd), m_owned(owned) {}
    ~FileOutStream() override {
        if (m_owned) ::close(m_fd);
    }
    HRESULT Write(const void* data, std::uint32_t size, std::uint32_t* processed) override {
        bool written = writeAll(m_fd, std::string_view(static_cast<const char*>(data), size));
        // m_failed stays set after the first failed Write, so failed() reports an error from
        // anywhere in the stream's life; processed is either the whole size or 0.
        m_failed = m_failed || !written;
        if (processed) *processed = written ? size : 0;
        return written ? S_OK_ : E_FAIL_;
    }
    HRESULT Seek(std::int64_t offset, std::uint32_t origin, std::uint64_t* position) override {
        return seekFile(m_fd, offset, origin, position);
    }
    HRESULT SetSize(std::uint64_t size) override {
        return ::ftruncate(m_fd, static_cast<off_t>(size)) == 0 ? S_OK_ : E_FAIL_;
    }
    bool failed() const { return m_failed; }
    // Flushes the written data to the device; false when fsync fails.
    bool sync() { return ::fsync(m_fd) == 0; }

private:
    int m_fd;
    bool m_owned;
    bool m_failed = false;
};

class FileInStream : public ComObject<IInStream> {
public:
    explicit FileInStream(int fd) : ComObject({IID_ISequentialInStream, IID_IInStream}), m_fd(fd) {}
    // An input stream always owns its descriptor and closes it.
    ~FileInStream() override { ::close(m_fd); }
    HRESULT Read(void* data, std::uint32_t size, std::uint32_t* processed) override {
        ssize_t n;
        do {
            // Reads interrupted by a signal are retried; at end of file the read returns 0, giving
            // S_OK_ with processed set to 0.
            n = ::read(m_fd, data, size);
        } while (n < 0 && errno == EINTR);
        if (processed) *processed = n > 0 ? static_cast<std::uint32_t>(n) : 0;
        return n < 0 ? E_FAIL_ : S_OK_;
    }
    HRESULT Seek(std::int64_t offset, std::uint32_t origin, std::uint64_t* position) override {
        return seekFile(m_fd, offset, origin, position);
    }

private:
    int m_fd;
};

} // namespace veskar::sevenzip
