/*
 * Keeps the quarantine's bookkeeping. It picks names for new copies and claims each one by
 * creating it in the quarantine folder. It turns records into encoded lines of Quarantine.dat and
 * parses the size and digest field back. Every index change reads all lines, edits them in memory
 * and rewrites the whole file atomically, so a failed read means nothing is written. It also
 * clears temporaries left by interrupted writes and finds copies that no record names, judged by
 * name, file kind and zlib header.
 */
#include "scanner/QuarantineStore.h"

#include "common/ListCipher.h"
#include "common/ListSeeds.h"
#include "common/TextFile.h"
#include "common/WindowsPath.h"
#include "platform/AtomicFile.h"

#include "platform/AsciiCase.h"
#include "platform/DirectoryLister.h"
#include "platform/WindowsName.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>

namespace veskar::scanner {

namespace {

// The seed is the steady clock's tick count, cut to the generator's result type.
std::mt19937 clockSeeded() {
    return std::mt19937(static_cast<std::mt19937::result_type>(
        std::chrono::steady_clock::now().time_since_epoch().count()));
}

// Decimal text of 0 to 99, so one or two digits: 7 gives "7", 42 gives "42".
std::string below100(std::mt19937& random) {
    return std::to_string(std::uniform_int_distribution<int>(0, 99)(random));
}

} // namespace

std::string quarantineFolder(const SpecialFolderList& folders) {
    return ResolveFolderCode(folders, "UA") + "\\Veskar ZazeDaduroz\\Quarantine";
}

platform::UniqueFd openQuarantineFolder(const SpecialFolderList& folders,
                                        const platform::DriveMap& drives, bool create,
                                        platform::PlaceFailure* why) {
    return platform::DriveFiles(drives).openFolder(quarantineFolder(folders), create, why);
}

std::optional<std::string>
MakeQuarantinePath(const std::string& path, const SpecialFolderList& folders,
                   const std::string& date, const std::function<bool(const std::string&)>& claim) {
    std::string base = quarantineFolder(folders) + "\\" + fileNamePart(path);
    std::mt19937 random = clockSeeded();
    // claim both tests and takes a name, so the first name it accepts is returned and no later
    // form is tried.
    if (std::string candidate = base + ".Veskar"; claim(candidate)) return candidate;
    if (std::string candidate = base + date + below100(random) + ".bak"; claim(candidate))
        return candidate;
    random = clockSeeded();
    std::string r1 = below100(random);
    std::string r2 = below100(random);
    std::string last = base + date + date + r1 + r2;
    if (claim(last + ".bak")) return last + ".bak";
    // The last form is taken too: a counter finds a free name.
    for (int k = 1; k <= MaxQuarantineNameTries; ++k)
        if (std::string candidate = last + "_" + std::to_string(k) + ".bak"; claim(candidate))
            return candidate;
    // Reached once the plain forms and all MaxQuarantineNameTries numbered names were refused.
    return std::nullopt;
}

Result<std::string> claimQuarantinePath(const std::string& path, const SpecialFolderList& folders,
                                        const std::string& date, int quarantineFd) {
    int lastError = 0;
    // The empty file made with O_EXCL reserves the name against any other creator; O_NOFOLLOW
    // refuses an existing link there, and the descriptor is closed at once.
    auto claim = [&](const std::string& candidate) {
        std::string name = platform::nativeNameOf(fileNamePart(candidate));
        int fd = ::openat(quarantineFd, name.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            lastError = errno;
            return false;
        }
        ::close(fd);
        return true;
    };
    auto name = MakeQuarantinePath(path, folders, date, claim);
    // The error carries the last errno a claim saw, or EEXIST when that was zero, and names the
    // quarantine folder.
    if (!name) return errorFromErrno(lastError ? lastError : EEXIST, quarantineFolder(folders));
    return *name;
}

std::string encodeQuarantineRecord(const QuarantineRecord& r) {
    std::string line = r.originalPath + ";" + r.date + ";" + r.threatName + ";" + r.quarantinePath;
    // The identity goes fifth as size,digest, for example "1234,ABCD" for a 1234-byte original.
    if (r.original) line += ";" + std::to_string(r.original->size) + "," + r.original->digest;
    return EncodeLine(line, QuarantineSeed);
}

std::optional<OriginalIdentity> parseOriginalIdentity(std::string_view field) {
    std::size_t comma = field.find(',');
    if (comma == std::string_view::npos || comma == 0) return std::nullopt;
    std::int64_t size = 0;
    // The size must fill everything before the comma: "12x,AB" stops at 'x' and "-5,AB" is
    // negative, so both give nothing; "12," gives size 12 with an empty digest.
    auto [end, ec] = std::from_chars(field.data(), field.data() + comma, size);
    if (ec != std::errc{} || end != field.data() + comma || size < 0) return std::nullopt;
    return OriginalIdentity{size, std::string(field.substr(comma + 1))};
}

bool unsafeForQuarantineRecord(std::string_view path) {
    return path.find(';') != std::string_view::npos;
}

Result<std::vector<std::string>> readQuarantineIndex(const std::filesystem::path& programFolder) {
    return readRawLines(programFolder / QuarantineIndexName);
}

Result<void> writeQuarantineIndex(const std::filesystem::path& programFolder,
                                  const std::vector<std::string>& lines) {
    std::string bytes;
    // Every line ends with CRLF, the last one too; an empty list writes an empty file.
    for (const auto& line : lines)
        bytes += line + "\r\n";
    return writeFileAtomic(programFolder / QuarantineIndexName, bytes);
}

Result<void> AppendQuarantineRecord(const std::filesystem::path& programFolder,
                                    const std::string& encodedRecord) {
    auto lines = readQuarantineIndex(programFolder);
    // An unreadable index is returned as its error and nothing is written.
    if (!lines) return lines.error();
    lines->push_back(encodedRecord);
    return writeQuarantineIndex(programFolder, *lines);
}

} // namespace veskar::scanner

namespace veskar::scanner {

Result<void> removeQuarantineRecord(const std::filesystem::path& programFolder,
                                    const std::string& encodedRecord) {
    auto lines = readQuarantineIndex(programFolder);
    if (!lines) return lines.error();
    // Searching from the end removes the most recent identical line and keeps earlier duplicates;
    // with no match the index is not rewritten and success is returned.
    for (std::size_t i = lines->size(); i-- > 0;) {
        if ((*lines)[i] != encodedRecord) continue;
        lines->erase(lines->begin() + static_cast<std::ptrdiff_t>(i));
        return writeQuarantineIndex(programFolder, *lines);
    }
    return {};
}

bool isQuarantineCopyName(std::string_view name) {
    return name.ends_with(".Veskar") || name.ends_with(".bak");
}

void removeStaleQuarantineTemporaries(const std::filesystem::path& programFolder,
                                      int quarantineFd) {
    platform::removeStaleTemporaries(programFolder, [](std::string_view name) {
        return platform::isTemporaryOf(name, QuarantineIndexName);
    });
    // A negative quarantineFd leaves the copy folder alone and clears only the index's
    // temporaries.
    if (quarantineFd < 0) return;
    // A copy's temporary: "." + a copy's name + "." + six characters.
    platform::removeStaleTemporariesAt(quarantineFd, [](std::string_view name) {
        // For ".x.Veskar.a1b2c3" (size 16): it starts with '.', index 9 is '.', and substr(1, 8)
        // is "x.Veskar", a copy's name.
        return name.size() > 8 && name.front() == '.' && name[name.size() - 7] == '.' &&
               isQuarantineCopyName(name.substr(1, name.size() - 8));
    });
}

bool hasQuarantineFormat(int fd) {
    unsigned char head[2];
    ssize_t n;
    do {
        // pread reads at offset 0 without moving the descriptor's position, and is retried when a
        // signal interrupts it.
        n = ::pread(fd, head, sizeof head, 0);
    } while (n < 0 && errno == EINTR);
    // A zlib header: deflate with a window of at most 32 KiB, and its check bits.
    return n == 2 && (head[0] & 0x0F) == 8 && (head[0] >> 4) <= 7 &&
           (head[0] * 256 + head[1]) % 31 == 0;
}

std::vector<std::string> unrecordedQuarantineFiles(const std::string& quarantineFolderPath,
                                                   int quarantineFd,
                                                   const std::vector<std::string>& recorded) {
    std::vector<std::string> found;
    // A separate descriptor of the same folder is opened for the listing, so reading entries
    // leaves quarantineFd itself untouched.
    platform::UniqueFd listing(::openat(quarantineFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!listing.valid()) return found;
    platform::FolderReader reader(listing.get());
    const char* entry = nullptr;
    platform::EntryKind kind{};
    while (reader.next(entry, kind)) {
        std::string name = entry;
        // Names starting with '.' are the temporaries matched above; only regular entries go on to
        // be opened and checked for a zlib header.
        if (!isQuarantineCopyName(name) || name.front() == '.' ||
            kind != platform::EntryKind::Regular)
            continue;
        platform::UniqueFd copy = platform::openRegularAt(quarantineFd, name);
        if (!copy.valid() || !hasQuarantineFormat(copy.get())) continue;
        std::string path = quarantineFolderPath + "\\" + platform::windowsNameOf(name);
        bool known = false;
        for (const auto& r : recorded)
            known = known || platform::asciiEqualNoCase(r, path);
        if (!known) found.push_back(path);
    }
    // Sorting gives a fixed row order regardless of the folder's listing order.
    std::sort(found.begin(), found.end());
    return found;
}

} // namespace veskar::scanner
