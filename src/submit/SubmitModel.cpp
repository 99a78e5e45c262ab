/*
 * Runs the uploader's modes: each reads a hand-off list from the program folder, shows its lines,
 * packs the readable files into a zip in Temp and uploads it. The job thread changes m_view only
 * through change() under m_viewLock, while the window thread copies it with view() and
 * takeListLines(). m_job is set only for the span of handleArguments, so cancelled() is false for
 * direct mode calls. Drives, upload settings and the archive password are read once, at
 * construction.
 */
#include "submit/SubmitModel.h"
#include "common/HandOffFiles.h"

#include "common/ProductSettings.h"
#include "common/SampleArchive.h"
#include "common/TextFile.h"
#include "common/WindowsPath.h"
#include "platform/AsciiCase.h"
#include "platform/DriveFiles.h"
#include "platform/ProgramFolder.h"
#include "submit/SampleZip.h"

#include <unistd.h>

#include <algorithm>
#include <thread>

namespace veskar::submit {

namespace fs = std::filesystem;
using platform::DialogIcon;

SubmitModel::SubmitModel(fs::path programFolder, SubmitServices services)
    : m_programFolder(std::move(programFolder)), m_services(std::move(services)) {
    ProductSettings settings = ProductSettings::load(m_programFolder);
    m_drives = settings.drives();
    m_ftp = sampleFtpSettings(settings);
    m_archivePassword = settings.value(ProductKeys::ArchivePassword);
}

SubmitView SubmitModel::view() const {
    std::lock_guard guard(m_viewLock);
    return m_view;
}

void SubmitModel::takeListLines() {
    std::vector<SubmitListRow> added;
    {
        std::lock_guard guard(m_viewLock);
        for (std::size_t i = m_listRows.size(); i < m_view.listLines.size(); ++i)
            added.push_back(SubmitListRow{m_view.listLines[i]});
    }
    m_listRows.append(std::move(added));
}

bool SubmitModel::handleArguments(const std::vector<std::string>& arguments, JobControl* job) {
    m_job = job;
    bool close = false;
    for (const auto& argument : arguments) {
        // A cancel stops the following arguments from running; a mode that is already running is
        // ended through its transfer.
        if (cancelled()) break;
        std::string word = platform::asciiUpperCopy(argument);
        if (word == "OK")
            close = submitSuspicious() || close;
        else if (word == "P")
            close = submitFalsePositive() || close;
    }
    // Cleared so that later direct calls never consult a job that has ended.
    m_job = nullptr;
    return close;
}

std::optional<std::vector<std::string>> SubmitModel::readHandOff(std::string_view name) {
    auto lines = readAnsiLines(m_programFolder / name);
    if (lines) return std::move(*lines);
    m_services.dialogs.showMessage(
        "错误", "无法读取 " + std::string(name) + "：" + lines.error().message, DialogIcon::Error);
    return std::nullopt;
}

fs::path SubmitModel::nextArchivePath(std::string_view kind) {
    // Two archives formed in the same second would get the same name: wait for the next.
    auto now = m_services.clock.now();
    // At most 40 waits of 50 ms, about 2 s. If the text still has not changed after that, the same
    // name is used again.
    for (int i = 0; i < 40 && sampleTimeText(now) == m_lastTimeText; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        now = m_services.clock.now();
    }
    m_lastTimeText = sampleTimeText(now);
    return sampleArchivePath(m_programFolder, now, kind, ".zip");
}

std::vector<SampleFile> SubmitModel::resolveListed(const std::vector<std::string>& paths) {
    std::vector<SampleFile> files;
    std::vector<std::string> leftOut;
    for (const auto& path : paths) {
        // Empty lines are skipped and never reported as unreadable. Each path that cannot be
        // opened is named in one warning.
        if (path.empty()) continue;
        // Opened from the drive's root without following a link: a link put into the drive
        // after the list was written never sends a file from outside it.
        auto fd =
            std::make_shared<platform::UniqueFd>(platform::DriveFiles(m_drives).openRegular(path));
        if (fd->valid())
            files.push_back(SampleFile{std::move(fd), entryNameOf(path)});
        else
            leftOut.push_back(path);
    }
    if (!leftOut.empty())
        m_services.dialogs.showMessage(
            "提示", messageWithPaths("以下文件无法读取，没有上报：", leftOut), DialogIcon::Warning);
    return files;
}

bool SubmitModel::packAndSend(const std::vector<SampleFile>& files, const fs::path& archive,
                              std::string& problem) {
    // The bar is reset to a 0–100 scale for packing. The upload then switches it to byte counts,
    // clamped to INT32_MAX to fit an int.
    change([](SubmitView& v) {
        v.progressMax = 100;
        v.progressPosition = 0;
    });
    auto zipped = ZipSamples(files, archive, m_archivePassword, [this](int percent) {
        change([&](SubmitView& v) { v.progressPosition = percent; });
    });
    if (!zipped) {
        problem = zipped.error().message;
        return false;
    }
    UploadResult sent = UploadArchive(
        archive, m_ftp, std::string(SampleFolder), [this](std::uint64_t done, std::uint64_t total) {
            change([&](SubmitView& v) {
                v.progressMax = static_cast<int>(std::min<std::uint64_t>(total, INT32_MAX));
                v.progressPosition = static_cast<int>(std::min<std::uint64_t>(done, INT32_MAX));
            });
            // Returning false asks the upload to stop, so a cancelled job ends its transfer.
            return !cancelled();
        });
    // Set even on success; callers read it only after a failure.
    problem = sent.message;
    return sent.ok();
}

bool SubmitModel::fileStep(const std::vector<std::string>& listed, std::string_view kind) {
    std::vector<SampleFile> files = resolveListed(listed);
    bool listedSome = std::any_of(listed.begin(), listed.end(),
                                  [](const std::string& line) { return !line.empty(); });
    // A list of nothing but empty lines does not stop here and still sends an empty archive.
    if (listedSome && files.empty()) {
        // Not one listed file could be read: nothing would be sent, so it is no success.
        m_services.dialogs.showMessage("错误", std::string(FailureText), DialogIcon::Warning);
        return false;
    }
    fs::path archive = nextArchivePath(kind);
    std::string problem;
    if (packAndSend(files, archive, problem)) {
        std::error_code ec;
        // Only a sent archive is removed; a failed one stays.
        fs::remove(archive, ec);
        m_services.dialogs.showMessage("恭喜", std::string(SuccessText), DialogIcon::Information);
        return true;
    }
    // The archive stays in Temp; the details are not shown, as the message says it all. A
    // transfer the user ended by closing the window gets no message.
    if (!cancelled())
        m_services.dialogs.showMessage("错误", std::string(FailureText), DialogIcon::Warning);
    return false;
}

bool SubmitModel::submitSuspicious() {
    auto listed = readHandOff(SuspiciousListName);
    if (!listed) return false;
    change([&](SubmitView& v) {
        v.listLines.insert(v.listLines.end(), listed->begin(), listed->end());
        v.groupVisible = true;
    });

    fs::path fingerprints = platform::programFile(m_programFolder, HandOff::ExaminedDigests);
    std::error_code ec;
    // The fingerprint list goes as its own archive, before the listed files, under a fixed entry
    // name. Its upload result is ignored and never changes the outcome of the mode.
    if (auto own = openOwnFile(fingerprints, "data/lib76.dat")) {
        fs::path archive = nextArchivePath("SuspiciousFile");
        std::string problem;
        packAndSend({*own}, archive, problem);
        // Sent or not, the fingerprint list and its archive go.
        fs::remove(fingerprints, ec);
        fs::remove(archive, ec);
    }
    // The mode returns true whatever fileStep gives, so once SF.txt has been read the window
    // closes after its messages.
    fileStep(*listed, "SuspiciousFile");
    change([](SubmitView& v) { v.groupVisible = false; });
    return true;
}

bool SubmitModel::submitFalsePositive() {
    auto listed = readHandOff(FalsePositiveListName);
    if (!listed) return false;
    change([&](SubmitView& v) {
        v.listLines.insert(v.listLines.end(), listed->begin(), listed->end());
    });
    fileStep(*listed, "False");
    return true;
}

} // namespace veskar::submit
