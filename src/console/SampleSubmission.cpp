/*
 * Packs sample files into a 7z archive protected by the archive password and uploads it to the
 * sample server on a job's thread. startSending wraps a SampleSender in a Job, takeSendOutcome
 * collects the result, and tellSendOutcome turns the outcome into a message box or a success note.
 * submitSamples is a sender: it names the archive from the current time, the e-mail and a random
 * suffix, packs the files with the configured 7z library, uploads the archive to the console's
 * sample folder and removes the local copy.
 */
#include "console/SampleSubmission.h"

#include "common/ProductSettings.h"
#include "common/SampleArchive.h"
#include "common/SevenZipPack.h"

namespace veskar::console {

namespace fs = std::filesystem;

SampleServer sampleServerOf(const fs::path& programFolder) {
    ProductSettings settings = ProductSettings::load(programFolder);
    // The product settings are reloaded on every call, so a change to them applies to the next
    // submission.
    return SampleServer{sampleFtpSettings(settings), settings.value(ProductKeys::ArchivePassword),
                        settings.value(ProductKeys::SevenZipLibrary)};
}

fs::path samplePackPath(const fs::path& programFolder, std::chrono::system_clock::time_point utc,
                        const std::string& email, std::string_view suffix) {
    std::string kind = email;
    // The e-mail becomes part of a file name, so each "/" and NUL is replaced by "_": "a/b@c"
    // gives "a_b@c".
    for (char& c : kind)
        if (c == '/' || c == '\0') c = '_';
    return sampleArchivePath(programFolder, utc, kind, ".7z", suffix);
}

namespace {

constexpr const char* NoticeCaption = "温馨提示";

// A cancelled upload counts as an Upload failure. Connect, None and any unmatched value end as
// Connection, whose text the caller supplies.
SendFailure failureOf(UploadFailure failure) {
    switch (failure) {
    case UploadFailure::Login:
        return SendFailure::Login;
    case UploadFailure::Folder:
        return SendFailure::Folder;
    case UploadFailure::Store:
    case UploadFailure::Cancelled:
        return SendFailure::Upload;
    case UploadFailure::NameTooLong:
        return SendFailure::NameTooLong;
    case UploadFailure::None:
    case UploadFailure::Connect:
        break;
    }
    return SendFailure::Connection;
}
// The warning for listed files that could not be read (their paths follow, one per line).
constexpr std::string_view UnreadableSamplesText = "以下文件无法读取，没有上报：";

} // namespace

std::unique_ptr<Job<SendOutcome>> startSending(const SampleSender& sender,
                                               std::vector<fs::path> files, std::string email,
                                               std::function<void()> finished) {
    return std::make_unique<Job<SendOutcome>>(
        [sender, files = std::move(files), email = std::move(email)](JobControl& job) {
            // An empty sender gives a Failed outcome instead of being called.
            if (!sender) return SendOutcome{SendOutcome::Failed, "no sample sender"};
            return sender(files, email, job);
        },
        std::move(finished));
}

SendOutcome takeSendOutcome(Job<SendOutcome>& job) {
    // The failure text from takeOrFailure becomes the detail of a Failed outcome.
    return takeOrFailure(job, [](std::string what) {
        return SendOutcome{SendOutcome::Failed, std::move(what)};
    });
}

static std::string failureText(SendFailure failure, std::string_view connectionText) {
    switch (failure) {
    case SendFailure::Connection:
        break;
    case SendFailure::Login:
        return "出错啦，样本服务器拒绝了登录，没有上报。";
    case SendFailure::Folder:
        return "出错啦，样本服务器上没有存放样本的文件夹，没有上报。";
    case SendFailure::Upload:
        return "出错啦，样本服务器拒绝接收或中断了上传的文件，没有上报。";
    case SendFailure::NameTooLong:
        return "出错啦，E-mail 地址太长，上报的文件名超出了限制，请缩短后再上报。";
    case SendFailure::Packing:
        return "出错啦，无法打包要上报的文件，没有上报。";
    }
    // Connection, and any value outside the listed ones, shows the caller's connectionText.
    return std::string(connectionText);
}

bool tellSendOutcome(const SendOutcome& outcome, platform::Dialogs& dialogs,
                     const std::function<void(const std::string&, const std::string&)>& showInfo,
                     std::string_view connectionText) {
    // Returns true only for Sent. The Unreadable and Failed kinds show a warning and return false.
    switch (outcome.kind) {
    case SendOutcome::Unreadable:
        dialogs.showMessage(NoticeCaption,
                            std::string(UnreadableSamplesText) + "\n" + outcome.detail,
                            platform::DialogIcon::Warning);
        return false;
    case SendOutcome::Failed:
        dialogs.showMessage(NoticeCaption, failureText(outcome.failure, connectionText),
                            platform::DialogIcon::Warning);
        return false;
    case SendOutcome::Sent:
        break;
    }
    // showInfo may be empty, in which case the success shows no note and only the return value
    // reports it.
    if (showInfo) showInfo(NoticeCaption, "已经上报成功，我们会尽快分析处理! 谢谢!");
    return true;
}

SendOutcome submitSamples(const fs::path& programFolder, const SampleServer& server,
                          const std::vector<fs::path>& files, const std::string& email,
                          JobControl& job) {
    fs::path archive =
        samplePackPath(programFolder, std::chrono::system_clock::now(), email, randomNameSuffix());
    // The name is checked before packing, so no time is spent on an archive whose name is too long
    // to upload.
    if (archive.filename().string().size() > MaxUploadNameBytes)
        return SendOutcome{SendOutcome::Failed, "archive name too long", SendFailure::NameTooLong};
    auto removeArchive = [&] {
        std::error_code ec;
        fs::remove(archive, ec);
    };
    std::shared_ptr<sevenzip::Library> library;
    // A 7z library that can't be loaded becomes a packing failure instead of an exception for the
    // caller.
    try {
        library = sevenzip::Library::load(server.sevenZipLibrary);
    } catch (const sevenzip::LibraryUnavailable& e) {
        return SendOutcome{SendOutcome::Failed, e.what(), SendFailure::Packing};
    }
    auto packed =
        sevenzip::packArchive(*library, archive, files, server.archivePassword,
                              [&](std::uint64_t, std::uint64_t) { return !job.cancelled(); });
    // A single unreadable file discards the archive even when the rest packed. The paths are
    // joined one per line for the warning.
    if (!packed.unreadable.empty()) {
        // Nothing is sent without them: the user decides what to send instead.
        removeArchive();
        std::string names;
        for (const auto& f : packed.unreadable)
            names += (names.empty() ? "" : "\n") + f;
        return SendOutcome{SendOutcome::Unreadable, names};
    }
    if (!packed.written)
        return SendOutcome{SendOutcome::Failed, packed.error, SendFailure::Packing};
    UploadResult sent = UploadArchive(archive, server.ftp, std::string(ConsoleSampleFolder),
                                      [&](std::uint64_t done, std::uint64_t total) {
                                          // Upload progress goes to the job as bytes done and
                                          // bytes total. A cancel returns false, which ends as an
                                          // Upload failure through failureOf.
                                          job.report(static_cast<std::int64_t>(done),
                                                     static_cast<std::int64_t>(total));
                                          return !job.cancelled();
                                      });
    // The local archive is removed whether or not the upload succeeded.
    removeArchive();
    if (!sent.ok()) return SendOutcome{SendOutcome::Failed, sent.message, failureOf(sent.failure)};
    return SendOutcome{};
}

} // namespace veskar::console
