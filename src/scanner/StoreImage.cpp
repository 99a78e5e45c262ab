/*
 * Writes and reads one file that holds the store's ZIP lists in a form read in place: a 64-byte
 * header, a record, then two arrays per list, each starting on a 64-byte boundary. The record
 * holds the stamp, the folder, the warnings, and for each list its kind and counts and, for each
 * of its arrays, the offset, size and checksum. writeStoreImage checksums the arrays, drafts the
 * record to learn where the arrays can start, then writes everything with zero padding between.
 * readStoreImage checks the header, the record, the stamp and every array's bounds, alignment and
 * checksum before it changes the store at all. storeImageStamp reads the stamp alone.
 */
#include "scanner/StoreImage.h"

#include "common/StoreLayout.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <optional>
#include <ostream>
#include <system_error>
#include <thread>

namespace veskar::scanner {

namespace {

constexpr char Magic[8] = {'V', 'S', 'K', 'S', 'T', 'O', 'R', 'E'};
// Every section offset and the file's total size are multiples of this, and so is the header's
// size. A section then starts on a boundary that suits uint32 and uint64 elements whenever the
// image itself is so aligned, as a mapping is.
constexpr std::size_t Alignment = 64;

// Copied to and from the file as raw bytes, so every field is in this machine's byte order.
struct Header {
    char magic[8];
    std::uint32_t version;
    std::uint32_t unused;
    // Must equal the image's size exactly; a file cut short fails as damaged.
    std::uint64_t fileBytes;
    std::uint64_t recordBytes; // the record follows the header
    std::uint64_t recordChecksum;
    std::uint64_t reserved[3];
};
static_assert(sizeof(Header) == Alignment);

// Written into the record so that a reader can refuse an image whose list kinds differ from the
// store's.
enum class ListKind : std::uint64_t { Keys = 1, Names = 2 };

// For example, 70 becomes (70 + 63) / 64 * 64 = 128; 64 stays 64 and 0 stays 0.
std::uint64_t alignUp(std::uint64_t n) {
    return (n + Alignment - 1) / Alignment * Alignment;
}

std::uint64_t checksum(const void* data, std::size_t bytes) {
    return XXH3_64bits(data, bytes);
}

// Sections are checksummed in chunks of this size, on several threads at once; a section's
// checksum is that of its chunks' checksums.
constexpr std::size_t ChecksumChunk = 4 << 20;
constexpr unsigned MaxChecksumThreads = 4;

// The ZIP list files in load order: the lists the image holds.
std::vector<const StoreFile*> zipFiles() {
    std::vector<const StoreFile*> files;
    for (const StoreFile& file : signatureStoreFiles())
        if (file.form == StoredForm::Zip) files.push_back(&file);
    return files;
}

// A run of bytes of the image.
struct Section {
    const void* data = nullptr;
    std::uint64_t bytes = 0;
    std::uint64_t offset = 0;
};

// Every number takes 8 bytes and every text is padded to 8, so each field starts on an 8-byte
// boundary within the record.
class RecordWriter {
public:
    void number(std::uint64_t n) { m_bytes.append(reinterpret_cast<const char*>(&n), sizeof n); }
    void text(std::string_view text) {
        number(text.size());
        m_bytes.append(text);
        // For example, a text of 13 bytes gets (8 - 5) % 8 = 3 zeros, 16 in all; a text of 16
        // bytes gets none.
        m_bytes.append((8 - text.size() % 8) % 8, '\0');
    }
    void section(const Section& s, std::uint64_t sum) {
        number(s.offset);
        number(s.bytes);
        number(sum);
    }
    const std::string& bytes() const { return m_bytes; }

private:
    std::string m_bytes;
};

// Reads the record; every read past its end leaves it failed and answers zeros.
class RecordReader {
public:
    explicit RecordReader(std::string_view bytes) : m_bytes(bytes) {}
    bool ok() const { return m_ok; }
    std::uint64_t number() {
        std::uint64_t n = 0;
        // m_ok is tested first: after a padded text overruns the end, m_at can exceed the size,
        // and the subtraction would wrap.
        if (!m_ok || m_bytes.size() - m_at < sizeof n) return fail(), 0;
        std::memcpy(&n, m_bytes.data() + m_at, sizeof n);
        m_at += sizeof n;
        return n;
    }
    std::string_view text() {
        std::uint64_t size = number();
        // The size is compared with what remains before substr is taken, so a huge stored size
        // fails instead of reading past the record.
        if (!m_ok || size > m_bytes.size() - m_at) return fail(), std::string_view();
        std::string_view text = m_bytes.substr(m_at, size);
        m_at += size + (8 - size % 8) % 8;
        // The text itself fits but its padding does not: this leaves the reader failed while still
        // returning the text.
        if (m_at > m_bytes.size()) fail();
        return text;
    }
    void fail() { m_ok = false; }

private:
    std::string_view m_bytes;
    std::size_t m_at = 0;
    bool m_ok = true;
};

// The checksum of each section.
std::vector<std::uint64_t> checksumsOf(const std::vector<Section>& sections) {
    struct Chunk {
        std::size_t section;
        const char* data;
        std::size_t bytes;
    };
    std::vector<Chunk> chunks;
    std::uint64_t total = 0;
    for (std::size_t s = 0; s < sections.size(); ++s) {
        const char* data = static_cast<const char*>(sections[s].data);
        std::size_t bytes = static_cast<std::size_t>(sections[s].bytes);
        total += bytes;
        std::size_t at = 0;
        // do-while gives an empty section one chunk of zero bytes, so every section still gets a
        // sum in the grouping below.
        do {
            std::size_t piece = std::min(ChecksumChunk, bytes - at);
            chunks.push_back({s, data + at, piece});
            at += piece;
        } while (at < bytes);
    }
    std::vector<std::uint64_t> chunkSums(chunks.size());
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        // Each thread claims the next chunk index atomically and writes only that slot, so no lock
        // is needed.
        for (std::size_t i; (i = next++) < chunks.size();)
            chunkSums[i] = checksum(chunks[i].data, chunks[i].bytes);
    };
    std::vector<std::thread> helpers;
    // hardware_concurrency may answer 0; the clamp keeps the count between 1 and 4.
    unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, MaxChecksumThreads);
    try {
        // Helpers start only above 8 MiB in all; 6 MiB is summed on the calling thread alone.
        for (unsigned t = 1; t < threads && total > 2 * ChecksumChunk; ++t)
            helpers.emplace_back(work);
    } catch (const std::system_error&) {
        // Fewer threads, the same sums.
    }
    // The calling thread works too and takes every chunk the helpers don't, so the result is the
    // same whatever number of helpers started.
    work();
    for (auto& helper : helpers)
        helper.join();
    std::vector<std::uint64_t> sums(sections.size());
    // Chunks were pushed section by section, so each section's chunks are adjacent. A 10 MiB
    // section becomes chunks of 4, 4 and 2 MiB, and its sum is the hash of their three 8-byte
    // sums.
    for (std::size_t first = 0, last; first < chunks.size(); first = last) {
        for (last = first; last < chunks.size() && chunks[last].section == chunks[first].section;)
            ++last;
        sums[chunks[first].section] =
            checksum(&chunkSums[first], (last - first) * sizeof(std::uint64_t));
    }
    return sums;
}

// The sections of each list, in the order the record names them.
std::vector<Section> sectionsOf(const SignatureStore& store) {
    std::vector<Section> sections;
    for (const StoreFile* file : zipFiles()) {
        // A list without a key table is taken to be a name list.
        if (const KeyTable* table = keyTableOf(store, file->list)) {
            auto parts = table->parts();
            sections.push_back({parts.bucketStarts.data(), parts.bucketStarts.size_bytes()});
            sections.push_back({parts.entries.data(), parts.entries.size_bytes()});
        } else {
            auto parts = nameListOf(store, file->list)->parts();
            sections.push_back({parts.records.data(), parts.records.size()});
            sections.push_back({parts.strideStarts.data(), parts.strideStarts.size_bytes()});
        }
    }
    return sections;
}

// The field order here must match what readStoreImage and describeLists read back.
std::string recordOf(std::string_view stamp, std::string_view folder, const SignatureStore& store,
                     std::span<const std::string> warnings, const std::vector<Section>& sections,
                     const std::vector<std::uint64_t>& sums) {
    RecordWriter record;
    record.text(stamp);
    record.text(folder);
    record.number(warnings.size());
    for (const auto& warning : warnings)
        record.text(warning);
    auto files = zipFiles();
    record.number(files.size());
    std::size_t s = 0;
    for (const StoreFile* file : files) {
        if (const KeyTable* table = keyTableOf(store, file->list)) {
            record.number(static_cast<std::uint64_t>(ListKind::Keys));
            record.number(table->parts().lines);
            record.number(table->parts().bucketBits);
        } else {
            record.number(static_cast<std::uint64_t>(ListKind::Names));
            record.number(nameListOf(store, file->list)->parts().lines);
            // A name list has no bucket bits; a zero keeps every list at three numbers.
            record.number(0);
        }
        record.section(sections[s], sums[s]);
        ++s;
        record.section(sections[s], sums[s]);
        ++s;
    }
    return record.bytes();
}

// to - at is always below Alignment, since every target is at rounded up to 64, so the 64 zeros
// suffice.
void pad(std::ostream& out, std::uint64_t& at, std::uint64_t to) {
    static const char zeros[Alignment] = {};
    out.write(zeros, static_cast<std::streamsize>(to - at));
    at = to;
}

// A section the record names, checked against the image: nothing when it lies outside it or
// is not aligned for `Element`. Its checksum is noted in `pending` for a check of them all.
template <typename Element>
std::optional<std::span<const Element>> sectionIn(std::string_view image, RecordReader& record,
                                                  std::vector<Section>& pending,
                                                  std::vector<std::uint64_t>& sums) {
    std::uint64_t offset = record.number();
    std::uint64_t bytes = record.number();
    std::uint64_t sum = record.number();
    // offset is bounded before bytes is compared with image.size() - offset, so that subtraction
    // can't wrap.
    if (!record.ok() || offset % Alignment != 0 || offset > image.size() ||
        bytes > image.size() - offset || bytes % sizeof(Element) != 0)
        return std::nullopt;
    const char* data = image.data() + offset;
    pending.push_back({data, bytes, offset});
    sums.push_back(sum);
    return std::span<const Element>(reinterpret_cast<const Element*>(data),
                                    bytes / sizeof(Element));
}

// The record of an image whose header holds.
StoreImageFault recordIn(std::string_view image, std::string_view& record) {
    Header header{};
    if (image.size() < sizeof header) return StoreImageFault::Damaged;
    std::memcpy(&header, image.data(), sizeof header);
    if (std::memcmp(header.magic, Magic, sizeof Magic) != 0) return StoreImageFault::Damaged;
    // A version mismatch is stale, not damaged: the file is sound but was written in another
    // layout.
    if (header.version != StoreImageVersion) return StoreImageFault::Stale;
    if (header.fileBytes != image.size() || header.recordBytes > image.size() - sizeof header)
        return StoreImageFault::Damaged;
    record = image.substr(sizeof header, header.recordBytes);
    if (checksum(record.data(), record.size()) != header.recordChecksum)
        return StoreImageFault::Damaged;
    return StoreImageFault::None;
}

// A list as the record describes it; viewed once every checksum holds.
struct Described {
    std::uint64_t lines = 0;
    std::uint64_t bucketBits = 0;
    std::optional<std::span<const std::uint32_t>> starts; // key tables
    std::optional<std::span<const std::uint64_t>> entries;
    std::optional<std::span<const char>> records; // name lists
    std::optional<std::span<const std::uint64_t>> strides;
};

// Reads what the record says of each ZIP list, in load order; its sections go to `pending`
// and the checksums they must have to `expected`. False when it does not fit the image.
bool describeLists(std::string_view image, RecordReader& record, const SignatureStore& store,
                   std::vector<Described>& described, std::vector<Section>& pending,
                   std::vector<std::uint64_t>& expected) {
    auto files = zipFiles();
    // A record listing another number of lists than the store has now fails at once.
    if (record.number() != files.size()) return false;
    for (const StoreFile* file : files) {
        auto kind = static_cast<ListKind>(record.number());
        Described& d = described.emplace_back();
        d.lines = record.number();
        d.bucketBits = record.number();
        if (keyTableOf(store, file->list)) {
            d.starts = sectionIn<std::uint32_t>(image, record, pending, expected);
            d.entries = sectionIn<std::uint64_t>(image, record, pending, expected);
            // Bucket bits above 64 are refused; viewLists narrows the value to 32 bits.
            if (kind != ListKind::Keys || !d.starts || !d.entries || d.bucketBits > 64)
                return false;
        } else {
            d.records = sectionIn<char>(image, record, pending, expected);
            d.strides = sectionIn<std::uint64_t>(image, record, pending, expected);
            if (kind != ListKind::Names || !d.records || !d.strides) return false;
        }
    }
    return true;
}

// The described lists viewed in place; false when one has no list's shape.
bool viewLists(const std::vector<Described>& described, const std::shared_ptr<const void>& owner,
               std::vector<KeyTable>& tables, std::vector<HexLineList>& names) {
    for (const Described& d : described) {
        if (d.starts) {
            auto table = KeyTable::view(
                {d.lines, static_cast<std::uint32_t>(d.bucketBits), *d.starts, *d.entries}, owner);
            // Any list the view refuses makes the whole image damaged; nothing has been moved into
            // the store yet.
            if (!table) return false;
            tables.push_back(std::move(*table));
        } else {
            auto list = HexLineList::view(
                {d.lines, std::string_view(d.records->data(), d.records->size()), *d.strides},
                owner);
            if (!list) return false;
            names.push_back(std::move(*list));
        }
    }
    return true;
}

} // namespace

bool writeStoreImage(std::ostream& out, std::string_view stamp, std::string_view folder,
                     const SignatureStore& store, std::span<const std::string> warnings) {
    std::vector<Section> sections = sectionsOf(store);
    std::vector<std::uint64_t> sums = checksumsOf(sections);
    // The record's size does not depend on the offsets it holds: lay the sections out after
    // a first draft of it.
    std::uint64_t at =
        alignUp(sizeof(Header) + recordOf(stamp, folder, store, warnings, sections, sums).size());
    for (Section& s : sections) {
        s.offset = at;
        at = alignUp(at + s.bytes);
    }
    std::string record = recordOf(stamp, folder, store, warnings, sections, sums);

    Header header{};
    std::memcpy(header.magic, Magic, sizeof Magic);
    header.version = StoreImageVersion;
    // at is now the aligned end of the last section, or of the record when there are no sections.
    header.fileBytes = at;
    header.recordBytes = record.size();
    header.recordChecksum = checksum(record.data(), record.size());
    out.write(reinterpret_cast<const char*>(&header), sizeof header);
    out.write(record.data(), static_cast<std::streamsize>(record.size()));
    std::uint64_t written = sizeof header + record.size();
    for (const Section& s : sections) {
        pad(out, written, s.offset);
        out.write(static_cast<const char*>(s.data), static_cast<std::streamsize>(s.bytes));
        written += s.bytes;
    }
    pad(out, written, header.fileBytes);
    // The stream's state reports a failure in any of the writes above.
    return static_cast<bool>(out);
}

StoreImageFault readStoreImage(std::string_view image, const std::shared_ptr<const void>& owner,
                               std::string_view stamp, std::string_view folder,
                               SignatureStore& store, std::vector<std::string>& warnings) {
    std::string_view recordBytes;
    if (auto fault = recordIn(image, recordBytes); fault != StoreImageFault::None) return fault;
    RecordReader record(recordBytes);
    // A stamp that reads cleanly but differs is stale; a record too short to hold one is damaged.
    if (record.text() != stamp)
        return record.ok() ? StoreImageFault::Stale : StoreImageFault::Damaged;
    std::string_view builtFor = record.text();
    std::vector<std::string> imageWarnings;
    std::uint64_t warningCount = record.number();
    // Each warning takes at least 8 bytes for its size, so a count above the record's size / 8
    // can't fit. Refusing it here avoids a long loop of failed reads.
    if (warningCount > recordBytes.size() / 8) return StoreImageFault::Damaged;
    for (std::uint64_t i = 0; i < warningCount; ++i)
        imageWarnings.emplace_back(record.text());
    // Warnings name the list files by the program folder as it was given then.
    if (record.ok() && warningCount > 0 && builtFor != folder) return StoreImageFault::Stale;

    std::vector<Described> described;
    std::vector<Section> pending;
    std::vector<std::uint64_t> expected;
    // All sections are checked in one call once every one is described, so the threads share the
    // whole work.
    if (!describeLists(image, record, store, described, pending, expected) || !record.ok() ||
        checksumsOf(pending) != expected)
        return StoreImageFault::Damaged;
    std::vector<KeyTable> tables;
    std::vector<HexLineList> names;
    if (!viewLists(described, owner, tables, names)) return StoreImageFault::Damaged;

    // tables and names were filled in load order, so two counters walking the same order hand each
    // list its own view. The store changes only after every check has passed.
    std::size_t t = 0, n = 0;
    for (const StoreFile* file : zipFiles()) {
        if (KeyTable* table = keyTableOf(store, file->list))
            *table = std::move(tables[t++]);
        else
            *nameListOf(store, file->list) = std::move(names[n++]);
    }
    for (auto& warning : imageWarnings)
        warnings.push_back(std::move(warning));
    return StoreImageFault::None;
}

// Checks the header and the record's checksum but not the sections, so a stamp can be read from an
// image whose lists are damaged.
std::optional<std::string_view> storeImageStamp(std::string_view image) {
    std::string_view recordBytes;
    if (recordIn(image, recordBytes) != StoreImageFault::None) return std::nullopt;
    RecordReader record(recordBytes);
    std::string_view stamp = record.text();
    if (!record.ok()) return std::nullopt;
    return stamp;
}

} // namespace veskar::scanner
