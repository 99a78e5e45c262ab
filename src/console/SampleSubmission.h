#pragma once

#include "common/FtpUpload.h"
#include "common/Job.h"
#include "platform/Dialogs.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace veskar::console {

// The console's samples go to this folder of the sample FTP server.
inline constexpr std::string_view ConsoleSampleFolder = "dirtro";

// Why a submission failed, as the user is told.
enum class SendFailure {
    Connection,  // server unreachable (the firewall text)
    Login,       // the server refused the account
    Folder,      // the server has no folder for the samples
    Upload,      // the server refused or broke off the archive
    NameTooLong, // the reply address makes the archive's name too long
    Packing,     // the archive could not be made
};

// How a submission ended.
struct SendOutcome {
    enum Kind {
        Sent,
        Unreadable, // listed files could not be read: nothing was sent; `detail` names them
        Failed,     // the archive could not be made or the upload failed
    } kind = Sent;
    std::string detail;
    SendFailure failure = SendFailure::Connection;
};

// Sends files (native paths) with a reply address: the job's progress is bytes sent.
using SampleSender = std::function<SendOutcome(const std::vector<std::filesystem::path>& files,
                                               const std::string& email, JobControl& job)>;

struct SampleServer {
    FtpSettings ftp;
    std::string archivePassword;
    std::filesystem::path sevenZipLibrary;
};
// The sample server and archive settings of a program folder's product.ini.
SampleServer sampleServerOf(const std::filesystem::path& programFolder);

// The archive path: program folder + "Temp/" + the UTC time digits + "@" + the e-mail text
// when it is longer than two characters + ("_" + suffix) + ".7z". A "/" or NUL in the text
// becomes "_", so the text can't lead the archive out of "Temp".
std::filesystem::path samplePackPath(const std::filesystem::path& programFolder,
                                     std::chrono::system_clock::time_point utc,
                                     const std::string& email, std::string_view suffix = {});

// The job that sends `files` through `sender` (a failure when there is none); `finished` runs
// on the job's thread when it ends.
std::unique_ptr<Job<SendOutcome>> startSending(const SampleSender& sender,
                                               std::vector<std::filesystem::path> files,
                                               std::string email, std::function<void()> finished);

// The outcome of a finished sending job; an exception it threw is a failure.
SendOutcome takeSendOutcome(Job<SendOutcome>& job);

// Tells the user how a submission ended: the files that could not be read, the cause of a
// failure (`connectionText` for a server that can't be reached), or the success message
// through `showInfo` (the console's information dialog). True when sent.
bool tellSendOutcome(const SendOutcome& outcome, platform::Dialogs& dialogs,
                     const std::function<void(const std::string&, const std::string&)>& showInfo,
                     std::string_view connectionText);

// PackSamples, then UploadSampleArchive into "dirtro"; the archive is removed in every case.
// A refused folder change or store is a failure, as is an archive that could not be written.
SendOutcome submitSamples(const std::filesystem::path& programFolder, const SampleServer& server,
                          const std::vector<std::filesystem::path>& files, const std::string& email,
                          JobControl& job);

} // namespace veskar::console
