#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace veskar {

struct HttpSettings {
    long connectSeconds = 15;
    // A transfer slower than one byte a second for this long has stalled and fails.
    long stallSeconds = 60;
};

enum class DownloadOutcome {
    Whole,    // the file arrived and its size is the announced Content-Length
    NotWhole, // the body's size differs from the Content-Length (or none was announced)
    Failed,   // no answer, an HTTP error status, a broken transfer, or it can't be saved
    Cancelled,
    TooLarge, // announced or sent more than the bound the caller set
};

// A download's outcome with what a report of its failure needs.
struct DownloadReport {
    DownloadOutcome outcome = DownloadOutcome::Failed;
    long status = 0;       // the HTTP status, 0 without an answer
    bool diskFull = false; // saving failed for want of space
};

// Progress of a transfer: bytes so far of the expected count (-1 while unknown). Answering
// false cancels the transfer.
using DownloadProgress = std::function<bool(std::int64_t done, std::int64_t total)>;

// GETs `url` into `target`. The body goes to a temporary file beside the target, which
// replaces the target only when the download is Whole; otherwise the target is left as it
// was. Redirects are followed up to five times.
DownloadOutcome downloadFile(const std::string& url, const std::filesystem::path& target,
                             const HttpSettings& settings, const DownloadProgress& progress = {});

// The same, refusing a body of more than `maxBytes` (announced or sent; -1: no bound).
DownloadReport downloadFileReport(const std::string& url, const std::filesystem::path& target,
                                  const HttpSettings& settings, std::int64_t maxBytes,
                                  const DownloadProgress& progress = {});

} // namespace veskar
