/*
 * Unpacks a 7z archive through the loaded library into a target folder, flattening each item's
 * stored path to its last component. extractArchive opens the archive as a regular file and reads
 * the item count, sizes, names and folder flags up front to check the limits. It then creates the
 * target and hands an ExtractCallback to the reader's Extract. For each item the library calls
 * GetStream, writes through a BudgetOutStream into a temporary file in the target, then calls
 * SetOperationResult, which renames the file into place or records its name as failed. A
 * WriteBudget shared by all streams caps the bytes actually written, and the folder is synced once
 * at the end.
 */
#include "common/SevenZipExtract.h"

#include "common/SevenZipCom.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <initializer_list>
#include <optional>
#include <utility>

namespace veskar::sevenzip {

namespace fs = std::filesystem;

namespace {

// Accepts and ignores the reader's progress reports during Open; answering S_OK_ lets opening go
// on.
class OpenCallback : public ComObject<IArchiveOpenCallback> {
public:
    OpenCallback() : ComObject({IID_IArchiveOpenCallback}) {}
    HRESULT SetTotal(const std::uint64_t*, const std::uint64_t*) override { return S_OK_; }
    HRESULT SetCompleted(const std::uint64_t*, const std::uint64_t*) override { return S_OK_; }
};

struct Item {
    std::string name; // the last component of the stored name; empty: skipped
    bool folder = false;
};

// The name an item is written under: the last component of its stored path, or nothing for
// a name that could leave the target folder or name no file.
std::string lastComponent(const std::string& stored) {
    // Both separators are cut, so "a/b\\c.txt" gives "c.txt", while a name ending in a separator,
    // such as "dir/", gives "" and is skipped.
    std::size_t cut = stored.find_last_of("/\\");
    std::string name = cut == std::string::npos ? stored : stored.substr(cut + 1);
    // "." or ".." would resolve to the target or its parent, and an embedded NUL would cut the
    // path short at the system call; all of these come back empty, so the item is skipped.
    if (name == "." || name == ".." || name.find('\0') != std::string::npos) return {};
    return name;
}

// The shared budget of an extraction's writes; a write past it fails.
struct WriteBudget {
    // Bytes still allowed across all items: it starts at limits.maxBytes and drops only after a
    // successful write.
    std::uint64_t left;
    bool exceeded = false;
    bool diskFull = false;
};

// Writes an item's data to its file, within the extraction's budget.
class BudgetOutStream : public ComObject<ISequentialOutStream> {
public:
    BudgetOutStream(int fd, WriteBudget& budget)
        : ComObject({IID_ISequentialOutStream}), m_fd(fd), m_budget(budget) {}
    HRESULT Write(const void* data, std::uint32_t size, std::uint32_t* processed) override {
        if (processed) *processed = 0;
        // The whole chunk is refused when it doesn't fit, so no byte past the budget reaches the
        // file; with 100 bytes left, a 4096-byte chunk fails and left stays 100.
        if (size > m_budget.left) {
            m_budget.exceeded = true;
            m_failed = true;
            return E_FAIL_;
        }
        if (!writeAll(m_fd, std::string_view(static_cast<const char*>(data), size))) {
            // Once set, diskFull stays set, so a full disk on an early item is still reported
            // after later items write fine.
            m_budget.diskFull = m_budget.diskFull || errno == ENOSPC || errno == EDQUOT;
            m_failed = true;
            return E_FAIL_;
        }
        // Bytes are charged only after the write succeeds.
        m_budget.left -= size;
        if (processed) *processed = size;
        return S_OK_;
    }
    bool failed() const { return m_failed; }

private:
    int m_fd;
    WriteBudget& m_budget;
    bool m_failed = false;
};

// Serves one Extract call. Each GetStream creates a temporary file for its item, and the matching
// SetOperationResult either renames it to its final name or drops it. The pending item's index,
// temporary path, fd and stream live between those two calls. discard() clears them at the start
// of each GetStream and in the destructor, so an item abandoned without a result leaves no
// temporary file behind.
class ExtractCallback : public ComObject<IArchiveExtractCallback> {
public:
    ExtractCallback(const std::vector<Item>& items, const fs::path& target, ExtractReport& report,
                    WriteBudget& budget)
        : ComObject({IID_IProgress, IID_IArchiveExtractCallback}), m_items(items), m_target(target),
          m_report(report), m_budget(budget) {}
    ~ExtractCallback() override { discard(); }

    HRESULT SetTotal(std::uint64_t) override { return S_OK_; }
    HRESULT SetCompleted(const std::uint64_t*) override { return S_OK_; }

    HRESULT GetStream(std::uint32_t index, ISequentialOutStream** stream,
                      std::int32_t askMode) override {
        *stream = nullptr;
        // Drops whatever a previous item left pending if the library gave it no result.
        discard();
        // Recorded even for items that get no stream, so SetOperationResult can match its result
        // to this index.
        m_index = index;
        // Test or skip modes, indices past the item table, folders and skipped names get no
        // stream, so nothing is written for them.
        if (askMode != AskExtract || index >= m_items.size()) return S_OK_;
        const Item& item = m_items[index];
        if (item.folder || item.name.empty()) return S_OK_;
        // The temporary file sits in the target folder itself, so the later rename stays within
        // one file system; mkostemp replaces the six X's with a unique suffix in place.
        std::string pattern = (m_target / ".veskar-unpack-XXXXXX").string();
        int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (fd < 0) {
            m_report.diskFull = m_report.diskFull || errno == ENOSPC || errno == EDQUOT;
            // A create failure skips just this item; answering S_OK_ lets the rest of the archive
            // go on.
            m_report.failed.push_back(item.name); // the file can't be created: skipped
            m_index.reset();
            return S_OK_;
        }
        m_temporary = pattern;
        m_fd = fd;
        // m_stream is released in discard(), and the AddRef below covers the pointer handed to the
        // library; the fd stays with this callback, which closes it in SetOperationResult or
        // discard.
        auto* out = new BudgetOutStream(fd, m_budget); // closed here, once the item is whole
        m_stream = out;
        out->AddRef();
        *stream = out;
        return S_OK_;
    }
    HRESULT PrepareOperation(std::int32_t) override { return S_OK_; }
    HRESULT SetOperationResult(std::int32_t result) override {
        // A result with no pending item, one skipped in GetStream or never asked for, is ignored.
        if (!m_index || *m_index >= m_items.size()) return S_OK_;
        const Item& item = m_items[*m_index];
        // Reset before any early return, so a second result for the same item finds nothing
        // pending.
        m_index.reset();
        if (item.folder || item.name.empty()) return S_OK_;
        // The item counts only when the library reports success, the file was created, no write
        // failed on budget or disk, and the mode is set to 0644 (mkostemp creates files 0600).
        bool whole =
            result == OperationOk && m_fd >= 0 && !m_stream->failed() && ::fchmod(m_fd, 0644) == 0;
        // close is checked because it can report a write error; std::exchange marks the fd closed
        // so discard won't close it again. rename replaces an existing file, so the later item
        // with the same last component wins.
        if (whole && ::close(std::exchange(m_fd, -1)) == 0 &&
            ::rename(m_temporary.c_str(), (m_target / item.name).c_str()) == 0) {
            // Clearing the path keeps discard from unlinking the file now in place.
            m_temporary.clear();
            ++m_report.written;
        } else {
            // Also reached when close or rename fails after a good result; discard then unlinks
            // the temporary file.
            m_report.failed.push_back(item.name);
        }
        discard();
        return S_OK_;
    }

private:
    // Drops the file being written, if any.
    void discard() {
        if (m_stream) {
            m_stream->Release();
            m_stream = nullptr;
        }
        if (m_fd >= 0) ::close(std::exchange(m_fd, -1));
        if (!m_temporary.empty()) ::unlink(m_temporary.c_str());
        m_temporary.clear();
    }

    const std::vector<Item>& m_items;
    fs::path m_target;
    ExtractReport& m_report;
    WriteBudget& m_budget;
    std::optional<std::uint32_t> m_index;
    std::string m_temporary;
    int m_fd = -1;
    BudgetOutStream* m_stream = nullptr;
};

// Syncs every file written into the folder's file system, then the folder: one call for
// the whole package.
bool syncFolderAndFiles(const fs::path& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    // syncfs covers every renamed file on that file system in one call, and the folder's own fsync
    // commits its new entries.
    bool synced = ::syncfs(fd) == 0 && ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

} // namespace

// Each failure before extraction returns the report as it stands, and no file is written in those
// cases: failed names the archive or the target, or overLimit names the bound passed.
ExtractReport extractArchive(const Library& library, const fs::path& archive,
                             const fs::path& target, const ExtractLimits& limits) {
    ExtractReport report;
    // O_NONBLOCK keeps the open from hanging on a FIFO or device before fstat rejects anything
    // that isn't a regular file.
    int fd = ::open(archive.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (fd >= 0) ::close(fd);
        report.failed.push_back(archive.string());
        return report;
    }
    Ref<IInArchive> reader(library.createReader());
    Ref<FileInStream> in(new FileInStream(fd));
    Ref<OpenCallback> openCallback(new OpenCallback);
    const std::uint64_t startAtZero = 0;
    if (reader->Open(in.get(), &startAtZero, openCallback.get()) != S_OK_) {
        report.failed.push_back(archive.string());
        return report;
    }
    report.opened = true;
    std::uint32_t count = 0;
    // If the call fails, count stays 0 and no item is extracted.
    reader->GetNumberOfItems(&count);
    if (count > limits.maxItems) {
        report.overLimit =
            std::to_string(count) + " items, more than " + std::to_string(limits.maxItems);
        reader->Close();
        return report;
    }
    std::vector<Item> items(count);
    std::uint64_t announced = 0;
    // Sizes, names and folder flags are read before anything is written, so an archive whose
    // announced total passes maxBytes is refused whole. A missing or mistyped property keeps the
    // default: the size isn't counted, the name stays empty (skipped) and the item isn't a folder.
    for (std::uint32_t i = 0; i < count; ++i) {
        PropVariant size;
        if (reader->GetProperty(i, kpidSize, &size) == S_OK_ && size.vt == VT_UI8_)
            announced += size.uhVal;
        // The library clears each variant, since it allocated the BSTR inside.
        library.clear(size);
        PropVariant path;
        if (reader->GetProperty(i, kpidPath, &path) == S_OK_ && path.vt == VT_BSTR_)
            items[i].name = lastComponent(utf8Of(path.bstrVal));
        library.clear(path);
        PropVariant folder;
        if (reader->GetProperty(i, kpidIsDir, &folder) == S_OK_ && folder.vt == VT_BOOL_)
            items[i].folder = folder.boolVal != 0;
        library.clear(folder);
    }
    // The announced total is only a first check; the WriteBudget below caps what is really
    // written, whatever the archive claims.
    if (announced > limits.maxBytes) {
        report.overLimit = std::to_string(announced) + " bytes unpacked, more than " +
                           std::to_string(limits.maxBytes);
        reader->Close();
        return report;
    }
    std::error_code ec;
    fs::create_directories(target, ec);
    // is_directory also rejects a target that exists but isn't a folder.
    if (ec || !fs::is_directory(target, ec)) {
        report.failed.push_back(target.string());
        reader->Close();
        return report;
    }
    // A single budget for all items, so the cap applies to their sum.
    WriteBudget budget{limits.maxBytes};
    {
        Ref<ExtractCallback> callback(new ExtractCallback(items, target, report, budget));
        // A null index list with 0xFFFFFFFF asks for every item, and testMode 0 writes them. A
        // failed Extract names the archive only when no item already explains the failure.
        if (reader->Extract(nullptr, 0xFFFFFFFF, 0, callback.get()) != S_OK_ &&
            report.failed.empty())
            report.failed.push_back(archive.string());
    }
    reader->Close();
    // Items written before the cap was reached stay in place, but overLimit makes ok() false.
    if (budget.exceeded)
        report.overLimit = "more than " + std::to_string(limits.maxBytes) + " bytes unpacked";
    report.diskFull = report.diskFull || budget.diskFull;
    // Syncs only when some file was renamed into place; a failed sync names the target.
    if (report.written > 0 && !syncFolderAndFiles(target)) report.failed.push_back(target.string());
    return report;
}

} // namespace veskar::sevenzip
