#include "scanner/QuarantineCodec.h"

#include "common/Fingerprint.h"
#include "common/TextFile.h"

#include <zlib.h>

#include <cerrno>
#include <fstream>
#include <istream>
#include <ostream>
#include <vector>

namespace veskar::scanner {

namespace fs = std::filesystem;

bool CompressStream(std::istream& source, std::ostream& target) {
    z_stream z{};
    if (deflateInit(&z, Z_BEST_COMPRESSION) != Z_OK) return false;
    std::vector<char> in(QuarantineBlockSize);
    std::vector<unsigned char> out(QuarantineBlockSize + 1024);
    bool ok = true;
    int flush = Z_NO_FLUSH;
    while (ok && flush != Z_FINISH) {
        source.read(in.data(), static_cast<std::streamsize>(in.size()));
        std::streamsize got = source.gcount();
        if (source.bad()) ok = false;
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
            if (rc == Z_BUF_ERROR && z.avail_out != 0) break;
        }
    }
    inflateEnd(&z);
    return rc == Z_STREAM_END ? total : -1;
}

std::int64_t DecompressStream(std::istream& source, std::ostream& target) {
    return expandStream(source, [&](const char* data, std::size_t size) {
        target.write(data, static_cast<std::streamsize>(size));
        return static_cast<bool>(target);
    });
}

Result<void> CompressFile(const fs::path& source, const fs::path& target) {
    std::ifstream in(source, std::ios::binary);
    if (!in) return errorFromErrno(errno ? errno : EACCES, source);
    return writeFileAtomicWith(target, [&](std::ostream& out) { return CompressStream(in, out); });
}

Result<void> DecompressFile(const fs::path& source, const fs::path& target,
                            const std::optional<OriginalIdentity>& expected) {
    std::ifstream in(source, std::ios::binary);
    if (!in) return errorFromErrno(errno ? errno : EACCES, source);
    bool damaged = false;
    auto written = writeFileAtomicWith(target, [&](std::ostream& out) {
        Md5Stream md5;
        std::int64_t size = expandStream(in, [&](const char* data, std::size_t n) {
            md5.update(data, n);
            out.write(data, static_cast<std::streamsize>(n));
            return static_cast<bool>(out);
        });
        damaged = size < 0 && out;
        if (size >= 0 && expected &&
            (size != expected->size || md5.digestText() != expected->digest)) {
            damaged = true;
            return false;
        }
        return size >= 0;
    });
    if (damaged) return Error{EILSEQ, "隔离文件已损坏或与原文件不符: " + source.string()};
    return written;
}

std::optional<OriginalIdentity> identityOf(const fs::path& file) {
    auto digest = fileMd5Text(file);
    std::error_code ec;
    auto size = fs::file_size(file, ec);
    if (!digest || ec) return std::nullopt;
    return OriginalIdentity{static_cast<std::int64_t>(size), *digest};
}

bool quarantineCopyMatches(const OriginalIdentity& original, const fs::path& quarantineFile) {
    std::ifstream in(quarantineFile, std::ios::binary);
    if (!in) return false;
    Md5Stream md5;
    std::int64_t expanded = expandStream(in, [&](const char* data, std::size_t n) {
        md5.update(data, n);
        return true;
    });
    return expanded == original.size && md5.digestText() == original.digest;
}

bool quarantineCopyMatches(const fs::path& original, const fs::path& quarantineFile) {
    auto identity = identityOf(original);
    return identity && quarantineCopyMatches(*identity, quarantineFile);
}

} // namespace veskar::scanner
