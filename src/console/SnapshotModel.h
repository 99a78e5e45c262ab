#pragma once

#include "common/Job.h"
#include "common/SpecialFolders.h"
#include "console/SnapshotWalk.h"
#include "console/TickedPath.h"
#include "console/UserMessages.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/DriveMap.h"
#include "platform/Launcher.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace veskar::console {

enum class SnapshotScope { Windows, System, SystemDrive }; // "W", "S", "P"

// The "系统快照" tab without its widgets. Creation and check walk on a job off the window
// thread; the window polls progress() for the path label and calls finishJob() when the job
// says it is done.
class SnapshotModel {
public:
    struct Context {
        std::filesystem::path programFolder;
        const platform::DriveMap& drives;
        const SpecialFolderList& folders;
        platform::Dialogs& dialogs;
        platform::Launcher& launcher;
        const platform::Clock& clock;
    };
    explicit SnapshotModel(Context context) : m_ctx(context) {}

    // Called on the job's thread when a walk ends (the window posts it on).
    std::function<void()> jobFinished;
    // Called on the window thread when a creation has ended, before its closing message,
    // so that the window shows the new state under the message.
    std::function<void()> stateChanged;

    // "开始检测" / "停止检测".
    void toggleCheck();
    // "点击这里创建快照".
    void createSnapshot();
    // On the window thread once the job is done; false while it runs.
    bool finishJob();
    void waitForJob(); // tests

    // "追加到快照", "上报文件", "清空", "全选", the pair of executables boxes, the menu.
    void appendTicked();
    void reportTicked();
    void clearList() { m_rows.clear(); }
    void setAllTicked(bool checked);
    void setExecutablesOnly(bool on) { m_executablesOnly = on; }
    void locate(std::optional<std::size_t> row);
    void showProperties(std::optional<std::size_t> row);

    SnapshotScope scope = SnapshotScope::Windows;
    bool executablesOnly() const { return m_executablesOnly; }
    bool checkRunning() const { return m_kind == Kind::Check && m_job; }
    bool creating() const { return m_kind == Kind::Create && m_job; }
    TickedPaths& rows() { return m_rows; }
    const TickedPaths& rows() const { return m_rows; }
    // "Label_kuaizhao_jiance_path" and, while creating, "Label_chuanjiankuaizhao".
    std::string checkPathLabel = "....";
    std::string createPathLabel = "..";
    std::optional<std::string> dateLabel; // set after a creation
    // The path the running walk shows now.
    std::string progressPath() const;

private:
    enum class Kind { None, Check, Create };
    std::filesystem::path snapshotFile() const;
    std::string failure(const std::filesystem::path& file, const Error& error,
                        FileAction action = FileAction::Write) const;
    Result<void> writeSnapshot(const std::string& bytes) const;
    std::optional<std::filesystem::path> nativeOf(std::optional<std::size_t> row) const;
    void startCreation();
    void endCheck(SnapshotWalkResult result);
    void endCreation(SnapshotWalkResult result);

    Context m_ctx;
    TickedPaths m_rows;
    bool m_executablesOnly = true;
    Kind m_kind = Kind::None;
    std::unique_ptr<Job<SnapshotWalkResult>> m_job;
};

} // namespace veskar::console
