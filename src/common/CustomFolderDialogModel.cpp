/*
 * Keeps the custom scan folder dialog's state without its widgets. loadFolders fills the observed
 * rows from the saved folder list, addFolder and deleteSelected edit those rows, and saveForStart
 * writes the ticked paths and then rebuilds the scan roots from them. Any failure is shown through
 * the dialogs object in errnoText wording. The delete button's flag is shared state: loading and
 * deleting clear it, and listClicked sets it.
 */
#include "common/CustomFolderDialogModel.h"

#include "common/ErrnoText.h"
#include "common/ScanRootFiles.h"

namespace veskar {

using platform::DialogIcon;

void CustomFolderDialogModel::loadFolders() {
    auto folders = LoadFolderList(m_programFolder);
    // When the list can't be read, the rows and the delete flag are left exactly as they were.
    if (!folders) {
        m_dialogs.showMessage("错误",
                              "无法读取程序文件夹中的 " + std::string(CustomFolderListName) + "：" +
                                  errnoText(folders.error().code),
                              DialogIcon::Error);
        return;
    }
    std::vector<FolderEntry> entries;
    for (auto& folder : *folders)
        entries.push_back(FolderEntry{std::move(folder), true});
    // The loaded rows are appended, so rows already in the list stay ahead of them.
    m_entries.append(std::move(entries));
    m_deleteEnabled = false;
}

void CustomFolderDialogModel::addFolder(const std::string& folder) {
    if (!folder.empty()) m_entries.append(FolderEntry{folder, true});
}

void CustomFolderDialogModel::deleteSelected(std::optional<std::size_t> index) {
    // Without a selection nothing is erased, but the button is still disabled.
    if (index) m_entries.erase(*index);
    m_deleteEnabled = false;
}

bool CustomFolderDialogModel::saveForStart() {
    std::vector<std::string> ticked;
    for (const auto& entry : m_entries)
        if (entry.checked) ticked.push_back(entry.path);
    auto saved = SaveTickedFolders(m_programFolder, ticked);
    // The scan roots are rebuilt only after the ticked list was saved. A save error is carried
    // into `built`, so one message covers both steps; for example, a full disk during the save
    // reports 磁盘已满.
    auto built = saved ? BuildScanRoots(m_programFolder) : Result<void>(saved.error());
    if (!built) {
        // The scanner would scan an earlier list: it is not started.
        m_dialogs.showMessage("错误",
                              "无法保存要扫描的文件夹列表：" + errnoText(built.error().code) +
                                  "\r\n扫描没有启动。",
                              DialogIcon::Error);
        return false;
    }
    return true;
}

} // namespace veskar

namespace veskar {

void CustomFolderDialogModel::folderOnNoDrive(const std::string& nativeFolder) {
    m_dialogs.showMessage("提示", "所选的文件夹不在任何驱动器上，无法扫描：\r\n" + nativeFolder,
                          platform::DialogIcon::Warning);
}

} // namespace veskar
