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
    std::size_t cut = stored.find_last_of("/\\");
    std::string name = cut == std::string::npos ? stored : stored.substr(cut + 1);
    if (name == "." || name == ".." || name.find('\0') != std::string::npos) return {};
    return name;
}

class ExtractCallback : public ComObject<IArchiveExtractCallback> {
public:
    ExtractCallback(const std::vector<Item>& items, const fs::path& target, ExtractReport& report)
        : ComObject({IID_IProgress, IID_IArchiveExtractCallback}), m_items(items), m_target(target),
          m_report(report) {}
    ~ExtractCallback() override { discard(); }

    HRESULT SetTotal(std::uint64_t) override { return S_OK_; }
    HRESULT SetCompleted(const std::uint64_t*) override { return S_OK_; }

    HRESULT GetStream(std::uint32_t index, ISequentialOutStream** stream,
                      std::int32_t askMode) override {
        *stream = nullptr;
        discard();
        m_index = index;
        if (askMode != AskExtract || index >= m_items.size()) return S_OK_;
        const Item& item = m_items[index];
        if (item.folder || item.name.empty()) return S_OK_;
        std::string pattern = (m_target / ".veskar-unpack-XXXXXX").string();
        int fd = ::mkstemp(pattern.data());
        if (fd < 0) {
            m_report.failed.push_back(item.name); // the file can't be created: skipped
            m_index.reset();
            return S_OK_;
        }
        m_temporary = pattern;
        m_fd = fd;
        auto* out = new FileOutStream(fd, false); // closed here, once the item is whole
        m_stream = out;
        out->AddRef();
        *stream = out;
        return S_OK_;
    }
    HRESULT PrepareOperation(std::int32_t) override { return S_OK_; }
    HRESULT SetOperationResult(std::int32_t result) override {
        if (!m_index || *m_index >= m_items.size()) return S_OK_;
        const Item& item = m_items[*m_index];
        m_index.reset();
        if (item.folder || item.name.empty()) return S_OK_;
        bool whole = result == OperationOk && m_fd >= 0 && !m_stream->failed() &&
                     ::fchmod(m_fd, 0644) == 0 && ::fsync(m_fd) == 0;
        if (whole && ::close(std::exchange(m_fd, -1)) == 0 &&
            ::rename(m_temporary.c_str(), (m_target / item.name).c_str()) == 0) {
            m_temporary.clear();
            ++m_report.written;
        } else {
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
    std::optional<std::uint32_t> m_index;
    std::string m_temporary;
    int m_fd = -1;
    FileOutStream* m_stream = nullptr;
};

} // namespace

ExtractReport extractArchive(const Library& library, const fs::path& archive,
                             const fs::path& target) {
    ExtractReport report;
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
    reader->GetNumberOfItems(&count);
    std::vector<Item> items(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        PropVariant path;
        if (reader->GetProperty(i, kpidPath, &path) == S_OK_ && path.vt == VT_BSTR_)
            items[i].name = lastComponent(utf8Of(path.bstrVal));
        library.clear(path);
        PropVariant folder;
        if (reader->GetProperty(i, kpidIsDir, &folder) == S_OK_ && folder.vt == VT_BOOL_)
            items[i].folder = folder.boolVal != 0;
        library.clear(folder);
    }
    std::error_code ec;
    fs::create_directories(target, ec);
    if (ec || !fs::is_directory(target, ec)) {
        report.failed.push_back(target.string());
        reader->Close();
        return report;
    }
    {
        Ref<ExtractCallback> callback(new ExtractCallback(items, target, report));
        if (reader->Extract(nullptr, 0xFFFFFFFF, 0, callback.get()) != S_OK_ &&
            report.failed.empty())
            report.failed.push_back(archive.string());
    }
    reader->Close();
    return report;
}

} // namespace veskar::sevenzip
