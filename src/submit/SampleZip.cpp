/*
 * Packs sample files into an encrypted zip with libzip and derives each file's entry name from its
 * Windows path. The files arrive already open, so every entry is read through a copy of a held
 * descriptor rather than by reopening a path. A failed step throws away the half-built archive and
 * deletes the file, so only a complete archive is left behind.
 */
#include "submit/SampleZip.h"

#include "common/TextFile.h"
#include "platform/DriveFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <zip.h>

#include <cerrno>
#include <cstdio>

namespace veskar::submit {

// Example: "C:\a\..\b\.\c.exe" drops "C:", then keeps "a", pops it at "..", keeps "b", skips "."
// and keeps "c.exe", giving "b/c.exe". A ".." with nothing before it is dropped, and a bare "C:"
// gives an empty name.
std::string entryNameOf(const std::string& windowsPath) {
    std::string_view rest = windowsPath;
    if (rest.size() >= 2 && rest[1] == ':') rest.remove_prefix(2);
    // Components as the drive map resolves them: no empty, "." or ".." parts, so an entry
    // never climbs out of the folder it is unpacked into.
    std::vector<std::string_view> parts;
    while (!rest.empty()) {
        std::size_t cut = rest.find_first_of("\\/");
        std::string_view part = rest.substr(0, cut);
        rest = cut == std::string_view::npos ? std::string_view{} : rest.substr(cut + 1);
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    std::string name;
    for (auto part : parts) {
        if (!name.empty()) name += '/';
        name += part;
    }
    return name;
}

// The descriptor sits behind a shared pointer so that copies of the SampleFile share one open
// file; an invalid descriptor gives nothing.
std::optional<SampleFile> openOwnFile(const std::filesystem::path& native, std::string entryName) {
    auto fd =
        std::make_shared<platform::UniqueFd>(platform::openRegularAt(AT_FDCWD, native.string()));
    if (!fd->valid()) return std::nullopt;
    return SampleFile{std::move(fd), std::move(entryName)};
}

namespace {

// `done` runs from 0 to 1 and is rounded to the nearest percent: 0.994 gives 99 and 0.996 gives
// 100. An empty function is skipped.
void onProgress(zip_t*, double done, void* user) {
    auto* percent = static_cast<const std::function<void(int)>*>(user);
    if (*percent) (*percent)(static_cast<int>(done * 100.0 + 0.5));
}

} // namespace

Result<void> ZipSamples(const std::vector<SampleFile>& files, const std::filesystem::path& archive,
                        const std::string& password, const std::function<void(int)>& percent) {
    // Written directly rather than through libzip, so the archive file exists even with no
    // entries.
    if (files.empty()) {
        // The end record alone: a valid archive without entries.
        static const std::string emptyZip("PK\x05\x06\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 22);
        return writeFileAtomic(archive, emptyZip);
    }
    int error = 0;
    zip_t* zip = zip_open(archive.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!zip) return Error{error, "cannot create " + archive.string()};
    // Used only while `zip` is still open: it reads libzip's message first, then discards the
    // archive and removes the partial file.
    auto fail = [&](const std::string& what) {
        Error e{EIO, what + ": " + zip_strerror(zip)};
        zip_discard(zip);
        std::error_code ec;
        std::filesystem::remove(archive, ec);
        return e;
    };
    for (const SampleFile& file : files) {
        // The archive reads the entry through a duplicate of the open descriptor.
        int fd = ::dup(file.file->get());
        std::FILE* stream = fd >= 0 ? ::fdopen(fd, "rb") : nullptr;
        if (!stream && fd >= 0) ::close(fd);
        zip_source_t* source = stream ? zip_source_filep(zip, stream, 0, -1) : nullptr;
        // Until a source exists the stream belongs to this code and is closed here; if fdopen
        // itself failed, the duplicate was closed above.
        if (!source) {
            if (stream) std::fclose(stream);
            return fail("cannot read " + file.entryName);
        }
        zip_int64_t index =
            zip_file_add(zip, file.entryName.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        // A source that was not added still belongs to the caller and is freed here.
        // ZIP_FL_OVERWRITE makes a repeated entry name replace the earlier entry instead of
        // failing.
        if (index < 0) {
            zip_source_free(source);
            return fail("cannot add " + file.entryName);
        }
        if (zip_file_set_encryption(zip, static_cast<zip_uint64_t>(index), ZIP_EM_TRAD_PKWARE,
                                    password.c_str()) != 0)
            return fail("cannot encrypt " + file.entryName);
    }
    // Registered after all entries are added, because the reading, encrypting and writing happen
    // inside zip_close.
    zip_register_progress_callback_with_state(zip, 0.01, onProgress, nullptr,
                                              const_cast<std::function<void(int)>*>(&percent));
    if (zip_close(zip) != 0) return fail("cannot write " + archive.string());
    return {};
}

} // namespace veskar::submit
