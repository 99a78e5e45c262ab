#pragma once

#include "common/FtpUpload.h"
#include "common/Result.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/DriveMap.h"
#include "submit/SampleZip.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace veskar::submit {

inline constexpr std::string_view SuspiciousListName = "SF.txt";
inline constexpr std::string_view FalsePositiveListName = "False.txt";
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

struct SubmitServices {
    platform::Dialogs& dialogs;
    const platform::Clock& clock;
    // Lets the window repaint and stay responsive during packing and transfers.
    std::function<void()> pumpEvents;
    // Called whenever the view changed.
    std::function<void()> viewChanged;
};

// The uploader without its window: the "ok" mode (SF.txt, with data\lib76.dat) and the "p"
// mode (False.txt), each packing its files into a password-protected zip in Temp and sending
// it to the sample server's "dirsf" folder.
class SubmitModel {
public:
    SubmitModel(std::filesystem::path programFolder, SubmitServices services);

    // Runs one mode per argument equal to "ok" or "p" (any letter case), in order. True when
    // a mode ran to its end, after which the window closes.
    bool handleArguments(const std::vector<std::string>& arguments);
    // The "ok" mode; false when SF.txt could not be read (the window then stays open).
    bool suitempButton1Click();
    // The "p" mode; false when False.txt could not be read.
    bool SubmitFalsePositive();

    const SubmitView& view() const { return m_view; }

private:
    std::optional<std::vector<std::string>> readHandOff(std::string_view name);
    std::filesystem::path nextArchivePath(std::string_view kind);
    // Packs and uploads; false, with the reason in `problem`, when either failed.
    bool packAndSend(const std::vector<SampleFile>& files, const std::filesystem::path& archive,
                     std::string& problem);
    std::vector<SampleFile> resolveListed(const std::vector<std::string>& paths);
    bool fileStep(const std::vector<std::string>& listed, std::string_view kind);
    void changed();

    std::filesystem::path m_programFolder;
    SubmitServices m_services;
    SubmitView m_view;
    platform::DriveMap m_drives;
    FtpSettings m_ftp;
    std::string m_archivePassword;
    std::string m_lastTimeText;
};

} // namespace veskar::submit
