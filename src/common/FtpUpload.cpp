#include "common/FtpUpload.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string_view>

namespace veskar {

namespace {

struct CurlFree {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct FileClose {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// Escapes a path segment of the address: the file name may hold any character.
std::string escaped(CURL* curl, const std::string& segment) {
    char* e = curl_easy_escape(curl, segment.c_str(), static_cast<int>(segment.size()));
    std::string out = e ? e : "";
    curl_free(e);
    return out;
}

struct ProgressState {
    const UploadProgress* progress;
    std::uint64_t total;
};

// Bytes handed to the socket may still sit in buffers on the way: they fill the bar up to
// 99 % only, the server's confirmation the rest.
std::uint64_t shownPart(std::uint64_t sent, std::uint64_t total) {
    return std::min(sent, total) / 100 * 99 + std::min(sent, total) % 100 * 99 / 100;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t sent) {
    auto* state = static_cast<ProgressState*>(user);
    std::uint64_t done = shownPart(static_cast<std::uint64_t>(sent), state->total);
    if (*state->progress && !(*state->progress)(done, state->total))
        return 1; // libcurl ends the transfer with CURLE_ABORTED_BY_CALLBACK
    return 0;
}

// What a failed transfer means, from libcurl's code and the server's last reply (the reply to
// CWD or STOR tells a missing folder from a refused file).
UploadFailure failureOf(CURLcode code, long reply, bool storing) {
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_FTP_WEIRD_227_FORMAT:
        return storing ? UploadFailure::Store : UploadFailure::Connect;
    case CURLE_LOGIN_DENIED:
    case CURLE_FTP_WEIRD_PASS_REPLY:
        return UploadFailure::Login;
    case CURLE_REMOTE_ACCESS_DENIED:
        return storing || reply == 553 ? UploadFailure::Store : UploadFailure::Folder;
    case CURLE_FTP_COULDNT_SET_TYPE:
        return UploadFailure::Folder;
    default:
        return UploadFailure::Store;
    }
}

// Follows the FTP commands libcurl sends: once STOR went out, a failure is the upload's.
int onDebug(CURL*, curl_infotype type, char* data, size_t size, void* user) {
    if (type == CURLINFO_HEADER_OUT && size >= 4 && std::string_view(data, 4) == "STOR")
        *static_cast<bool*>(user) = true;
    return 0;
}

} // namespace

UploadResult UploadArchive(const std::filesystem::path& archive, const FtpSettings& settings,
                           const std::string& folder, const UploadProgress& progress) {
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    if (!initialised) return {UploadFailure::Connect, "the network library did not start"};
    // A name the server's file system can't hold (255 bytes) would be refused after the
    // whole transfer; say so at once.
    if (archive.filename().string().size() > MaxUploadNameBytes)
        return {UploadFailure::NameTooLong, "the archive name is too long"};
    std::unique_ptr<std::FILE, FileClose> file(std::fopen(archive.c_str(), "rb"));
    if (!file) return {UploadFailure::Store, "cannot read " + archive.string()};
    std::error_code ec;
    auto size = std::filesystem::file_size(archive, ec);
    std::unique_ptr<CURL, CurlFree> curl(curl_easy_init());
    if (!curl) return {UploadFailure::Connect, "the network library did not start"};
    CURL* c = curl.get();

    std::string url = "ftp://" + settings.host + ":" + std::to_string(settings.port) + "/" +
                      escaped(c, folder) + "/" + escaped(c, archive.filename().string());
    ProgressState state{&progress, ec ? 0 : static_cast<std::uint64_t>(size)};
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_USERNAME, settings.user.c_str());
    curl_easy_setopt(c, CURLOPT_PASSWORD, settings.password.c_str());
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_READDATA, file.get());
    curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(state.total));
    curl_easy_setopt(c, CURLOPT_FTPPORT, "-"); // active mode: the server connects back
    curl_easy_setopt(c, CURLOPT_FTP_USE_EPRT, 0L);
    curl_easy_setopt(c, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_SINGLECWD));
    curl_easy_setopt(c, CURLOPT_TRANSFERTEXT, 0L); // TYPE I
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 30L);
    // A server that stops taking data must not hold the upload for ever.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, settings.stallSeconds);
    curl_easy_setopt(c, CURLOPT_ACCEPTTIMEOUT_MS, settings.stallSeconds * 1000L);
    curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, settings.stallSeconds);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &state);
    char detail[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, detail);
    bool storing = false;
    curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, onDebug);
    curl_easy_setopt(c, CURLOPT_DEBUGDATA, &storing);
    curl_easy_setopt(c, CURLOPT_VERBOSE, 1L); // feeds onDebug; nothing is printed

    CURLcode code = curl_easy_perform(c);
    if (code == CURLE_OK) {
        // The server confirmed the whole file: the last step of the progress.
        if (progress) progress(state.total, state.total);
        return {};
    }
    if (code == CURLE_ABORTED_BY_CALLBACK) return {UploadFailure::Cancelled, "cancelled"};
    long reply = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &reply);
    std::string message = std::string(curl_easy_strerror(code));
    if (*detail) message += ": " + std::string(detail);
    return {failureOf(code, reply, storing), message};
}

} // namespace veskar
