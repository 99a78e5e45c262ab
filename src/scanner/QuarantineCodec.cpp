/*
 * Deflates files into quarantine copies and inflates them back, using zlib. Each copy is tied to
 * the original's expanded size and MD5, so a copy can be checked byte for byte. The
 * descriptor-based helpers rewind first and read through an FdReadBuffer stream. The path-based
 * entry points open the source and the target's folder, then delegate to those helpers.
 * expandStream is the one inflate loop; its sink writes, hashes or does both, and it returns -1
 * for damage or for a sink that refuses bytes.
 */
#include "scanner/QuarantineCodec.h"

#include "common/Fingerprint.h"
#include "common/TextFile.h"
#include "platform/AtomicFile.h"
#include "platform/DriveFiles.h"
#include "platform/FdStreams.h"

#include <fcntl.h>
#include <unistd.h>

#include <zlib.h>

#include <cerrno>
#include <istream>
#include <ostream>
#include <vector>

namespace veskar::scanner {

namespace fs = std::filesystem;

bool CompressStream(std::istream& source, std::ostream& target) {
    z_stream z{};
    // A failed init returns false before anything reaches `target`.
    if (deflateInit(&z, Z_BEST_COMPRESSION) != Z_OK) return false;
    std::vector<char> in(QuarantineBlockSize);
    // The output block is 1024 bytes larger than the input block, so one deflate call usually
    // drains it. The inner loop still repeats while the output block comes back full.
    std::vector<unsigned char> out(QuarantineBlockSize + 1024);
    bool ok = true;
    int flush = Z_NO_FLUSH;
    while (ok && flush != Z_FINISH) {
        source.read(in.data(), static_cast<std::streamsize>(in.size()));
        std::streamsize got = source.gcount();
        // A read error still deflates the bytes that arrived, but it ends both loops and makes the
        // result false.
        if (source.bad()) ok = false;
        // A short read sets eof, so the last chunk is deflated with Z_FINISH and the loop ends. An
        // empty source gives one zero-byte chunk, which still writes a complete empty stream.
        flush = source.eof() ? Z_FINISH : Z_NO_FLUSH;
        z.next_in = reinterpret_cast<Bytef*>(in.data());
        z.avail_in = static_cast<uInt>(got);
        do {
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            if (deflate(&z, flush) == Z_STREAM_ERROR) ok = false;
            target.write(reinterpret_cast<const char*>(out.data()),
                         static_cast<std::streamsize>(out.size() - z.avail_out));
            if (!target) ok = false;
        } while (ok && z.avail_out == 0);
    }
    deflateEnd(&z);
    return ok;
}

std::int64_t expandStream(std::istream& source,
                          const std::function<bool(const char*, std::size_t)>& sink) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return -1;
    std::vector<char> in(QuarantineBlockSize);
    std::vector<char> out(QuarantineBlockSize);
    std::int64_t total = 0;
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        source.read(in.data(), static_cast<std::streamsize>(in.size()));
        std::streamsize got = source.gcount();
        if (got == 0) break; // the stream ended before its end mark
        z.next_in = reinterpret_cast<Bytef*>(in.data());
        z.avail_in = static_cast<uInt>(got);
        while (z.avail_in > 0 && rc != Z_STREAM_END) {
            z.next_out = reinterpret_cast<Bytef*>(out.data());
            z.avail_out = static_cast<uInt>(out.size());
            rc = inflate(&z, Z_NO_FLUSH);
            // Z_BUF_ERROR only means no progress this call, so it is not treated as corruption.
            if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
                inflateEnd(&z);
                return -1;
            }
            std::size_t produced = out.size() - z.avail_out;
            if (produced > 0 && !sink(out.data(), produced)) {
                inflateEnd(&z);
                return -1;
            }
            total += static_cast<std::int64_t>(produced);
            // No progress with output room left means inflate wants more input, so this block is
            // abandoned for the next read.
            if (rc == Z_BUF_ERROR && z.avail_out != 0) break;
        }
    }
    inflateEnd(&z);
    // A stream without its end mark returns -1 even after bytes reached the sink, so a truncated
    // copy counts as failed.
    return rc == Z_STREAM_END ? total : -1;
}

std::int64_t DecompressStream(std::istream& source, std::ostream& target) {
    return expandStream(source, [&](const char* data, std::size_t size) {
        target.write(data, static_cast<std::streamsize>(size));
        return static_cast<bool>(target);
    });
}

namespace {

// The same descriptor is read more than once, for example identity first, then compression, so
// each helper starts again at offset 0.
bool rewind(int fd) {
    return ::lseek(fd, 0, SEEK_SET) == 0;
}

Result<void> replacedAt(int folderFd, const std::string& name,
                        const std::function<bool(std::ostream&)>& fill) {
    if (int code = platform::replaceFileAt(folderFd, name, fill)) return errorFromErrno(code, name);
    return {};
}

// The folder of a native path, opened, and the file's name in it.
std::pair<platform::UniqueFd, std::string> folderAndName(const fs::path& path) {
    fs::path folder = path.parent_path();
    // A bare file name has an empty parent, so its folder is the current directory.
    if (folder.empty()) folder = ".";
    return {platform::UniqueFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)),
            path.filename().string()};
}

} // namespace

std::optional<OriginalIdentity> identityOfOpenFile(int fd) {
    if (!rewind(fd)) return std::nullopt;
    platform::FdReadBuffer buffer(fd);
    std::istream in(&buffer);
    Md5Stream md5;
    std::vector<char> block(QuarantineBlockSize * 4);
    std::int64_t size = 0;
    // The condition also admits the final short read, where read fails but gcount is nonzero. A
    // file shorter than the block gives exactly one pass, hashing its whole size.
    while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0) {
        md5.update(block.data(), static_cast<std::size_t>(in.gcount()));
        size += in.gcount();
    }
    // The loop above stops the same way at end of file and on a read error, so the buffer's own
    // error decides.
    if (buffer.error()) return std::nullopt;
    return OriginalIdentity{size, md5.digestText()};
}

Result<void> compressInto(int sourceFd, int folderFd, const std::string& name) {
    if (!rewind(sourceFd)) return errorFromErrno(errno, name);
    platform::FdReadBuffer buffer(sourceFd);
    std::istream in(&buffer);
    return replacedAt(folderFd, name, [&](std::ostream& out) {
        // The fill fails when deflate fails or when reading the source descriptor failed.
        return CompressStream(in, out) && buffer.error() == 0;
    });
}

Result<void> expandInto(int sourceFd, int folderFd, const std::string& name,
                        const std::optional<OriginalIdentity>& expected, std::string_view shown) {
    if (!rewind(sourceFd)) return errorFromErrno(errno, name);
    platform::FdReadBuffer buffer(sourceFd);
    std::istream in(&buffer);
    bool damaged = false;
    auto written = replacedAt(folderFd, name, [&](std::ostream& out) {
        Md5Stream md5;
        std::int64_t size = expandStream(in, [&](const char* data, std::size_t n) {
            md5.update(data, n);
            out.write(data, static_cast<std::streamsize>(n));
            return static_cast<bool>(out);
        });
        // This is set only when expansion failed while `out` was still good. A write failure
        // therefore surfaces as the write error, not as a damaged copy.
        damaged = size < 0 && out;
        // With an expected identity, a complete stream of the wrong size or MD5 is also damaged
        // and fails the fill.
        if (size >= 0 && expected &&
            (size != expected->size || md5.digestText() != expected->digest)) {
            damaged = true;
            return false;
        }
        return size >= 0;
    });
    // A damaged copy replaces whatever the write returned with EILSEQ and the shown name.
    if (damaged) return Error{EILSEQ, "隔离文件已损坏或与原文件不符: " + std::string(shown)};
    return written;
}

// A truncated or corrupt copy expands to -1, which never equals a real size.
bool quarantineCopyMatches(const OriginalIdentity& original, int copyFd) {
    if (!rewind(copyFd)) return false;
    platform::FdReadBuffer buffer(copyFd);
    std::istream in(&buffer);
    Md5Stream md5;
    std::int64_t expanded = expandStream(in, [&](const char* data, std::size_t n) {
        md5.update(data, n);
        return true;
    });
    return expanded == original.size && md5.digestText() == original.digest;
}

Result<void> CompressFile(const fs::path& source, const fs::path& target) {
    platform::UniqueFd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in.valid()) return errorFromErrno(errno ? errno : EACCES, source);
    auto [folder, name] = folderAndName(target);
    if (!folder.valid()) return errorFromErrno(errno, target);
    return compressInto(in.get(), folder.get(), name);
}

Result<void> DecompressFile(const fs::path& source, const fs::path& target,
                            const std::optional<OriginalIdentity>& expected) {
    platform::UniqueFd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in.valid()) return errorFromErrno(errno ? errno : EACCES, source);
    auto [folder, name] = folderAndName(target);
    if (!folder.valid()) return errorFromErrno(errno, target);
    return expandInto(in.get(), folder.get(), name, expected, source.string());
}

std::optional<OriginalIdentity> identityOf(const fs::path& file) {
    // The path is opened relative to the working directory.
    platform::UniqueFd fd = platform::openRegularAt(AT_FDCWD, file.string());
    if (!fd.valid()) return std::nullopt;
    return identityOfOpenFile(fd.get());
}

bool quarantineCopyMatches(const fs::path& original, const fs::path& quarantineFile) {
    auto identity = identityOf(original);
    platform::UniqueFd copy(::open(quarantineFile.c_str(), O_RDONLY | O_CLOEXEC));
    // False when the original or the copy can't be opened, as well as on a mismatch.
    return identity && copy.valid() && quarantineCopyMatches(*identity, copy.get());
}

} // namespace veskar::scanner
