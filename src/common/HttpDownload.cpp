/*
 * Downloads a URL with libcurl into a temporary file beside the target, and moves it onto the
 * target only when the transfer is complete. downloadFileReport drives the transfer; onData and
 * onProgress share its Transfer state through libcurl's user pointer. After the transfer it syncs
 * and closes the file, classifies the outcome from the curl code, HTTP status, flags and sizes,
 * and then either renames the file or unlinks it. downloadFile is the same call with no size
 * bound, returning only the outcome.
 */
#include "common/HttpDownload.h"

#include "common/TextFile.h"
#include "platform/AtomicFile.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

namespace veskar {

namespace {

// Cleans up the easy handle on every return path.
struct CurlFree {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};

// Filled by the callbacks during curl_easy_perform and read afterwards to pick the outcome.
struct Transfer {
    int fd = -1;
    bool writeFailed = false;
    bool diskFull = false;
    bool tooLarge = false;
    std::int64_t maxBytes = -1;
    std::int64_t received = 0;
    const DownloadProgress* progress = nullptr;
};

std::size_t onData(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    std::size_t bytes = size * count;
    // The count grows before the check, so a chunk that crosses the bound is not written: with a
    // bound of 100 and 90 received, a 20-byte chunk makes 110 and is refused.
    transfer->received += static_cast<std::int64_t>(bytes);
    if (transfer->maxBytes >= 0 && transfer->received > transfer->maxBytes) {
        transfer->tooLarge = true;
        // Returning less than `bytes` stops libcurl with a write error; tooLarge lets the outcome
        // tell this apart from a failed write.
        return 0;
    }
    if (writeAll(transfer->fd, std::string_view(data, bytes))) return bytes;
    // Records whether errno, as the failed write left it, means no space.
    transfer->diskFull = errno == ENOSPC || errno == EDQUOT;
    transfer->writeFailed = true;
    return 0; // libcurl ends the transfer with CURLE_WRITE_ERROR
}

int onProgress(void* user, curl_off_t total, curl_off_t done, curl_off_t, curl_off_t) {
    auto* transfer = static_cast<Transfer*>(user);
    // An empty callback is skipped. A total of 0 (still unknown to libcurl) is passed as -1, and a
    // nonzero return aborts with CURLE_ABORTED_BY_CALLBACK.
    if (*transfer->progress && !(*transfer->progress)(done, total > 0 ? total : -1)) return 1;
    return 0;
}

} // namespace

DownloadOutcome downloadFile(const std::string& url, const std::filesystem::path& target,
                             const HttpSettings& settings, const DownloadProgress& progress) {
    return downloadFileReport(url, target, settings, -1, progress).outcome;
}

DownloadReport downloadFileReport(const std::string& url, const std::filesystem::path& target,
                                  const HttpSettings& settings, std::int64_t maxBytes,
                                  const DownloadProgress& progress) {
    // mkostemp fills in this pattern in place, so `temporary` then holds the real file name used
    // by rename and unlink.
    std::string temporary = platform::temporaryPatternFor(target).string();
    DownloadReport report;
    Transfer transfer;
    transfer.progress = &progress;
    transfer.maxBytes = maxBytes;
    transfer.fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    // The report keeps its default outcome, Failed.
    if (transfer.fd < 0) { // e.g. no folder "Temp"
        report.diskFull = errno == ENOSPC || errno == EDQUOT;
        return report;
    }
    ::fchmod(transfer.fd, 0644);
    std::unique_ptr<CURL, CurlFree> curl(curl_easy_init());
    // If curl_easy_init fails, the code stays CURLE_FAILED_INIT, which leads to Failed and removal
    // of the file.
    CURLcode code = CURLE_FAILED_INIT;
    long status = 0;
    curl_off_t announced = -1;
    if (curl) {
        CURL* c = curl.get();
        curl_easy_setopt(c, CURLOPT_URL, url.c_str());
        // Only http and https are allowed, on redirects too.
        curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, settings.connectSeconds);
        // With STALL_TIME, a transfer averaging under 1 byte a second for stallSeconds is aborted.
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, settings.stallSeconds);
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onData);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
        curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, onProgress);
        curl_easy_setopt(c, CURLOPT_XFERINFODATA, &transfer);
        // Must be 0, or the progress callback is never called.
        curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
        // Lets libcurl refuse an announced size over the bound with CURLE_FILESIZE_EXCEEDED;
        // onData catches bodies that exceed it without an announcement.
        if (maxBytes >= 0) curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, curl_off_t{maxBytes});
        code = curl_easy_perform(c);
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
        curl_easy_getinfo(c, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    }
    // Seeking to the end gives the number of bytes saved.
    off_t saved = ::lseek(transfer.fd, 0, SEEK_END);
    // Flushed before the rename, so the target is only ever replaced by data already on disk.
    bool flushed = ::fsync(transfer.fd) == 0;
    int syncError = flushed ? 0 : errno;
    ::close(transfer.fd);
    DownloadOutcome outcome = DownloadOutcome::Whole;
    report.status = status;
    report.diskFull = transfer.diskFull || syncError == ENOSPC || syncError == EDQUOT;
    // The checks are ordered: a 404 with a full body is Failed, and a 200 without a Content-Length
    // is NotWhole even if complete.
    if (code == CURLE_ABORTED_BY_CALLBACK)
        outcome = DownloadOutcome::Cancelled;
    else if (code == CURLE_FILESIZE_EXCEEDED || transfer.tooLarge)
        outcome = DownloadOutcome::TooLarge;
    else if (code != CURLE_OK || status < 200 || status >= 300 || transfer.writeFailed || !flushed)
        outcome = DownloadOutcome::Failed;
    else if (announced < 0 || saved != static_cast<off_t>(announced))
        outcome = DownloadOutcome::NotWhole;
    // A failed rename also counts as Failed; the temporary file is removed in every case except
    // Whole.
    if (outcome != DownloadOutcome::Whole || ::rename(temporary.c_str(), target.c_str()) != 0) {
        ::unlink(temporary.c_str());
        report.outcome = outcome == DownloadOutcome::Whole ? DownloadOutcome::Failed : outcome;
        return report;
    }
    // Syncs the folder so that the rename itself is made durable.
    platform::syncFolderOf(target);
    report.outcome = DownloadOutcome::Whole;
    return report;
}

} // namespace veskar
