#pragma once

#include "common/ObservedRows.h"
#include "platform/Dialogs.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace veskar {

struct FolderEntry {
    std::string path;    // Windows form, as the folder picker gave it ("D:\" for a drive root)
    bool checked = true; // ticked: scanned
};

// The custom scan folder dialog of both programs without its widgets: the ticked folder
// list kept in path1.ls, and the scan roots it writes to path.ls.
class CustomFolderDialogModel {
public:
    CustomFolderDialogModel(std::filesystem::path programFolder, platform::Dialogs& dialogs)
        : m_programFolder(std::move(programFolder)), m_dialogs(dialogs) {}

    // Fills the list from path1.ls, every entry ticked, and disables "删除选择". A list that
    // can't be read is reported; the list stays empty and the button enabled.
    void loadFolders();
    // Any click in the list enables "删除选择".
    void listClicked() { m_deleteEnabled = true; }
    // "添加目录..": appends a picked folder, ticked; an empty pick changes nothing.
    void addFolder(const std::string& folder);
    // A picked folder that lies on no mapped drive: the user is told, the list stays.
    void folderOnNoDrive(const std::string& nativeFolder);
    // "删除选择": removes the selected entry, if any, and disables the button.
    void deleteSelected(std::optional<std::size_t> index);
    // "开始扫描": saves the ticked folders and writes the scan roots. False (after telling
    // the user) when a file could not be written: the dialog then stays open.
    bool saveForStart();

    // The list's rows; its view ticks them through these.
    ObservedRows<FolderEntry>& entries() { return m_entries; }
    bool deleteEnabled() const { return m_deleteEnabled; }

private:
    std::filesystem::path m_programFolder;
    platform::Dialogs& m_dialogs;
    ObservedRows<FolderEntry> m_entries;
    bool m_deleteEnabled = true;
};

} // namespace veskar
