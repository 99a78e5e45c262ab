#include "common/FtpUpload.h"

#include <curl/curl.h>

#include <cstdio>
#include <memory>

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

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t sent) {
    auto* state = static_cast<ProgressState*>(user);
    if (*state->progress && !(*state->progress)(static_cast<std::uint64_t>(sent), state->total))
        return 1; // libcurl ends the transfer with CURLE_ABORTED_BY_CALLBACK
    return 0;
}

UploadFailure failureOf(CURLcode code) {
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_LOGIN_DENIED:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_FTP_WEIRD_PASS_REPLY:
    case CURLE_FTP_WEIRD_227_FORMAT:
        return UploadFailure::Connect;
    case CURLE_REMOTE_ACCESS_DENIED:
    case CURLE_FTP_COULDNT_SET_TYPE:
        return UploadFailure::Folder;
    default:
        return UploadFailure::Store;
    }
}

} // namespace

UploadResult UploadArchive(const std::filesystem::path& archive, const FtpSettings& settings,
                           const std::string& folder, const UploadProgress& progress) {
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    if (!initialised) return {UploadFailure::Connect, "the network library did not start"};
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

    CURLcode code = curl_easy_perform(c);
    if (code == CURLE_OK) return {};
    if (code == CURLE_ABORTED_BY_CALLBACK) return {UploadFailure::Cancelled, "cancelled"};
    std::string message = std::string(curl_easy_strerror(code));
    if (*detail) message += ": " + std::string(detail);
    return {failureOf(code), message};
}

} // namespace veskar
