#pragma once

#include "common/FtpUpload.h"
#include "common/HandOffFiles.h"
#include "common/Job.h"
#include "common/ObservedRows.h"
#include "common/Result.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/DriveMap.h"
#include "submit/SampleZip.h"

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace veskar::submit {

inline constexpr std::string_view SuspiciousListName = HandOff::SuspiciousList;
inline constexpr std::string_view FalsePositiveListName = HandOff::FalsePositiveList;
inline constexpr std::string_view SampleFolder = "dirsf";
inline constexpr std::string_view SuccessText = "已经上报成功，我们会尽快分析处理! 谢谢!";
inline constexpr std::string_view FailureText = "出错了，请检查是否有防火墙拦截...";

// What the uploader's window shows.
struct SubmitView {
    std::vector<std::string> listLines; // ListBox1
    int progressMax = 100;
    int progressPosition = 0;
    bool groupVisible = false; // GroupBox1 "上报这些可疑文件可能需要几分钟，请稍等..."
};

// A line of the window's list: a file being sent.
struct SubmitListRow {
    std::string path;
};

struct SubmitServices {
    // Used from the thread that runs the modes.
    platform::Dialogs& dialogs;
    const platform::Clock& clock;
};

// The uploader without its window: the "ok" mode (SF.txt, with data\lib76.dat) and the "p"
// mode (False.txt), each packing its files into a password-protected zip in Temp and sending
// it to the sample server's "dirsf" folder. The modes are long work: the window runs them
// as a job and reads the view as data meanwhile; a cancelled job ends its transfer.
class SubmitModel {
public:
    SubmitModel(std::filesystem::path programFolder, SubmitServices services);

    // Runs one mode per argument equal to "ok" or "p" (any letter case), in order. True when
    // a mode ran to its end, after which the window closes.
    bool handleArguments(const std::vector<std::string>& arguments, JobControl* job = nullptr);
    // The "ok" mode; false when SF.txt could not be read (the window then stays open).
    bool submitSuspicious();
    // The "p" mode; false when False.txt could not be read.
    bool submitFalsePositive();

    // A copy of the view, safe to take from any thread.
    SubmitView view() const;
    // The window's list, on the window's thread: takeListLines() adds the lines the modes
    // have listed since it was last called.
    const ObservedRows<SubmitListRow>& listRows() const { return m_listRows; }
    ObservedRows<SubmitListRow>& listRows() { return m_listRows; }
    void takeListLines();
    // The stall limit of transfers (tests shorten it).
    void setStallSeconds(long seconds) { m_ftp.stallSeconds = seconds; }

private:
    std::optional<std::vector<std::string>> readHandOff(std::string_view name);
    std::filesystem::path nextArchivePath(std::string_view kind);
    // Packs and uploads; false, with the reason in `problem`, when either failed.
    bool packAndSend(const std::vector<SampleFile>& files, const std::filesystem::path& archive,
                     std::string& problem);
    std::vector<SampleFile> resolveListed(const std::vector<std::string>& paths);
    bool fileStep(const std::vector<std::string>& listed, std::string_view kind);
    bool cancelled() const { return m_job && m_job->cancelled(); }
    template <typename Change> void change(Change&& apply) {
        std::lock_guard guard(m_viewLock);
        apply(m_view);
    }

    std::filesystem::path m_programFolder;
    SubmitServices m_services;
    mutable std::mutex m_viewLock;
    SubmitView m_view;
    ObservedRows<SubmitListRow> m_listRows;
    JobControl* m_job = nullptr;
    platform::DriveMap m_drives;
    FtpSettings m_ftp;
    std::string m_archivePassword;
    std::string m_lastTimeText;
};

} // namespace veskar::submit
