#pragma once

#include "platform/Dialogs.h"
#include "platform/DriveMap.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace veskar::scanner {

struct QuarantineRow {
    bool checked = false;
    std::string originalPath;   // column "原路径"
    std::string threatName;     // column "木马名称"
    std::string date;           // column "隔离时间"
    std::string quarantinePath; // not shown
};

// The quarantine manager "Veskar反木马 - 隔离区" without its widgets: the rows of the index,
// restore and delete.
class QuarantineManagerModel {
public:
    QuarantineManagerModel(std::filesystem::path programFolder, const platform::DriveMap& drives,
                           platform::Dialogs& dialogs)
        : m_programFolder(std::move(programFolder)), m_drives(drives), m_dialogs(dialogs) {}

    // Lets the window repaint between two restored files.
    std::function<void()> pumpEvents;

    // Rebuilds the rows from Quarantine.dat (at every activation), all unticked. A record
    // with fewer than four fields ends the list there.
    void LoadQuarantineList();
    void CheckBox1Click(bool checked);
    // "恢复文件": expands every ticked quarantine file back to where it was found.
    void suiButton1Click();
    // "删除隔离区文件": removes the ticked records and their quarantine files, no question.
    void suiButton2Click();

    std::vector<QuarantineRow>& rows() { return m_rows; }
    bool selectAll() const { return m_selectAll; }

private:
    std::filesystem::path m_programFolder;
    const platform::DriveMap& m_drives;
    platform::Dialogs& m_dialogs;
    std::vector<QuarantineRow> m_rows;
    bool m_selectAll = false;
};

} // namespace veskar::scanner
