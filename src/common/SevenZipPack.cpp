/*
 * Packs a list of files into one 7z archive through the library's writer. packArchive first checks
 * each file with open and fstat and keeps regular files as Entry records with base name, size and
 * modification time. It then creates a writer, applies the settings, opens the output and calls
 * UpdateItems with an UpdateCallback. The library pulls everything from that callback: properties
 * per index, a stream per file, the password and progress, which the caller's function may stop.
 * Files that fail to open in either pass end up in the report's unreadable list, and a failed
 * write removes the partial archive.
 */
#include "common/SevenZipPack.h"

#include "common/SevenZipCom.h"
#include "common/TextFile.h"
#include "platform/Utf8.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>

namespace veskar::sevenzip {

namespace fs = std::filesystem;

namespace {

// A position where decodeUtf8 reports length 0 becomes U+FFFD and advances one byte, so the loop
// always moves forward, even over bad bytes.
std::wstring wide(std::string_view utf8) {
    std::wstring out;
    for (std::size_t at = 0; at < utf8.size();) {
        char32_t c = 0;
        std::size_t length = platform::decodeUtf8(utf8, at, c);
        if (length == 0) {
            c = 0xFFFD;
            length = 1;
        }
        out += static_cast<wchar_t>(c);
        at += length;
    }
    return out;
}

// One file as the archive lists it: the path to read, the stored name (file name only), and the
// size and mtime from packArchive's fstat.
struct Entry {
    fs::path file;
    std::wstring name;
    std::uint64_t size = 0;
    FileTime modified{};
};

// The callback the library asks for each item's properties and data, and for the password.
// It may be called on a thread of the library's: what it changes is guarded.
class UpdateCallback : public ComObject<IArchiveUpdateCallback>, public ICryptoGetTextPassword2 {
public:
    UpdateCallback(const Library& library, const std::vector<Entry>& entries, std::wstring password,
                   const std::function<bool(std::uint64_t, std::uint64_t)>& progress)
        : ComObject({IID_IProgress, IID_IArchiveUpdateCallback}), m_library(library),
          m_entries(entries), m_password(std::move(password)), m_progress(progress) {}

    // The password interface besides the one ComObject answers for; one reference count.
    HRESULT QueryInterface(const Guid& iid, void** object) override {
        // The password interface is a second base, so the pointer is cast to that base's address;
        // both bases share ComObject's count through AddRef.
        if (iid != IID_ICryptoGetTextPassword2) return ComObject::QueryInterface(iid, object);
        *object = static_cast<ICryptoGetTextPassword2*>(this);
        AddRef();
        return S_OK_;
    }
    // Both bases declare AddRef and Release; these overrides route either one to the single
    // ComObject count.
    std::uint32_t AddRef() override { return ComObject::AddRef(); }
    std::uint32_t Release() override { return ComObject::Release(); }

    HRESULT SetTotal(std::uint64_t total) override {
        // Kept for SetCompleted, which may run on a library thread, hence the atomic.
        m_total = total;
        return S_OK_;
    }
    HRESULT SetCompleted(const std::uint64_t* done) override {
        // A false answer returns E_ABORT_, so UpdateItems fails and packArchive removes the
        // archive.
        if (m_progress && done && !m_progress(*done, m_total)) return E_ABORT_;
        return S_OK_;
    }
    HRESULT GetUpdateItemInfo(std::uint32_t, std::int32_t* newData, std::int32_t* newProperties,
                              std::uint32_t* indexInArchive) override {
        // Every item is new data with new properties and no index in an old archive: the archive
        // is written from scratch.
        if (newData) *newData = 1;
        if (newProperties) *newProperties = 1;
        if (indexInArchive) *indexInArchive = 0xFFFFFFFF;
        return S_OK_;
    }
    HRESULT GetProperty(std::uint32_t index, PROPID id, PropVariant* value) override {
        if (index >= m_entries.size()) return E_INVALIDARG_;
        const Entry& entry = m_entries[index];
        *value = PropVariant();
        switch (id) {
        case kpidPath:
            value->vt = VT_BSTR_;
            value->bstrVal = m_library.allocString(entry.name.c_str());
            break;
        case kpidIsDir:
        case kpidIsAnti:
            value->vt = VT_BOOL_;
            value->boolVal = 0;
            break;
        case kpidSize:
            value->vt = VT_UI8_;
            value->uhVal = entry.size;
            break;
        case kpidMTime:
            value->vt = VT_FILETIME_;
            value->filetime = entry.modified;
            break;
        default:
            break; // VT_EMPTY: the library's default
        }
        return S_OK_;
    }
    HRESULT GetStream(std::uint32_t index, ISequentialInStream** stream) override {
        *stream = nullptr;
        if (index >= m_entries.size()) return E_INVALIDARG_;
        // The file is opened again when the library asks, so one removed since the first check
        // fails here; it is recorded and E_FAIL_ goes back to the library.
        int fd = ::open(m_entries[index].file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) {
            std::lock_guard guard(m_lock);
            m_failed.push_back(m_entries[index].file.string());
            return E_FAIL_;
        }
        *stream = new FileInStream(fd);
        return S_OK_;
    }
    HRESULT SetOperationResult(std::int32_t) override { return S_OK_; }
    HRESULT CryptoGetTextPassword2(std::int32_t* isDefined, BSTR* password) override {
        *isDefined = m_password.empty() ? 0 : 1;
        *password = m_library.allocString(m_password.c_str());
        return S_OK_;
    }

    // Copies under the lock, as GetStream may append from a library thread.
    std::vector<std::string> failed() {
        std::lock_guard guard(m_lock);
        return m_failed;
    }

private:
    const Library& m_library;
    const std::vector<Entry>& m_entries;
    std::wstring m_password;
    // Held by reference, so the function must outlive the callback, as packArchive's parameter
    // does.
    const std::function<bool(std::uint64_t, std::uint64_t)>& m_progress;
    std::atomic<std::uint64_t> m_total{0};
    std::mutex m_lock;
    std::vector<std::string> m_failed;
};

// Seconds times 10,000,000 plus nanoseconds / 100, offset by EpochDifference, then split into low
// and high 32 bits; st_mtim of 0 s, 0 ns gives EpochDifference itself.
FileTime fileTimeOf(const struct stat& st) {
    // 100-nanosecond steps since 1601-01-01.
    constexpr std::uint64_t EpochDifference = 116444736000000000ULL;
    std::uint64_t ticks = EpochDifference +
                          static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 10000000ULL +
                          static_cast<std::uint64_t>(st.st_mtim.tv_nsec) / 100;
    return FileTime{static_cast<std::uint32_t>(ticks), static_cast<std::uint32_t>(ticks >> 32)};
}

// Every setting in one call: each call resets all of them.
bool applySettings(const Library& library, IOutArchive* writer) {
    void* object = nullptr;
    // Without ISetProperties no archive is written.
    if (writer->QueryInterface(IID_ISetProperties, &object) != S_OK_ || !object) return false;
    Ref<ISetProperties> settings(static_cast<ISetProperties*>(object));
    const wchar_t* names[] = {L"x", L"0", L"s", L"he"};
    PropVariant values[4];
    values[0].vt = VT_UI4_;
    values[0].ulVal = 5; // normal strength
    values[1].vt = VT_BSTR_;
    values[1].bstrVal = library.allocString(L"LZMA");
    values[2].vt = VT_BOOL_;
    // -1 is the variant encoding of true.
    values[2].boolVal = -1; // solid
    values[3].vt = VT_BOOL_;
    values[3].boolVal = 0; // names stay readable
    bool ok = settings->SetProperties(names, values, 4) == S_OK_;
    // The BSTR in values[1] is freed here, once SetProperties has returned.
    library.freeString(values[1].bstrVal);
    return ok;
}

} // namespace

PackReport packArchive(const Library& library, const fs::path& archive,
                       const std::vector<fs::path>& files, const std::string& password,
                       const std::function<bool(std::uint64_t, std::uint64_t)>& progress) {
    std::vector<Entry> entries;
    std::vector<std::string> unreadable;
    for (const auto& file : files) {
        // The descriptor only serves the type and size check and is closed at once; GetStream
        // opens the file again.
        int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        struct stat st {};
        bool regular = fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
        if (fd >= 0) ::close(fd);
        if (!regular) {
            unreadable.push_back(file.string());
            continue;
        }
        // The base name alone is stored, so two files with one name in different folders get the
        // same stored name.
        entries.push_back(Entry{file, wide(file.filename().string()),
                                static_cast<std::uint64_t>(st.st_size), fileTimeOf(st)});
    }
    PackReport report;
    Ref<IOutArchive> writer(library.createWriter());
    if (!applySettings(library, writer.get())) {
        report.error = "the 7-Zip library refused the archive settings";
        return report;
    }
    // O_TRUNC empties an existing file at that path; on failure, errno's message goes into the
    // report.
    int fd = ::open(archive.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        report.error = errorFromErrno(errno, archive).message;
        return report;
    }
    Ref<FileOutStream> out(new FileOutStream(fd, true));
    Ref<UpdateCallback> callback(new UpdateCallback(library, entries, wide(password), progress));
    HRESULT written =
        writer->UpdateItems(out.get(), static_cast<std::uint32_t>(entries.size()), callback.get());
    report.unreadable = std::move(unreadable);
    // Files that failed in GetStream join those left out in the first pass.
    for (auto& f : callback->failed())
        report.unreadable.push_back(std::move(f));
    // Written only if UpdateItems succeeded and the output synced; otherwise the file is removed,
    // ignoring any remove error.
    report.written = written == S_OK_ && out->sync();
    if (!report.written) {
        std::error_code ec;
        fs::remove(archive, ec);
        report.error = "the archive " + archive.string() + " could not be written";
    }
    return report;
}

} // namespace veskar::sevenzip
