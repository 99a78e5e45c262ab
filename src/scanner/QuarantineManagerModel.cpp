#include "scanner/QuarantineManagerModel.h"

#include "common/ListCipher.h"
#include "common/ListSeeds.h"
#include "common/SplitFields.h"
#include "common/WindowsPath.h"
#include "scanner/QuarantineCodec.h"
#include "scanner/QuarantineStore.h"

namespace veskar::scanner {

using platform::DialogIcon;

void QuarantineManagerModel::LoadQuarantineList() {
    auto lines = readQuarantineIndex(m_programFolder);
    if (!lines) return; // the list keeps what it showed
    m_rows.clear();
    m_selectAll = false;
    for (const auto& line : *lines) {
        auto pieces = SplitFields(DecodeLine(line, QuarantineSeed), ';');
        QuarantineRow& row = m_rows.emplace_back();
        // Filled in the order the columns are set; a short record keeps what it had.
        if (pieces.size() > 0) row.originalPath = pieces[0];
        if (pieces.size() > 2) row.threatName = pieces[2];
        if (pieces.size() > 2) row.date = pieces[1];
        if (pieces.size() < 4) break;
        row.quarantinePath = pieces[3];
    }
}

void QuarantineManagerModel::CheckBox1Click(bool checked) {
    m_selectAll = checked;
    for (auto& row : m_rows)
        row.checked = checked;
}

void QuarantineManagerModel::suiButton1Click() {
    int restored = 0;
    std::vector<std::string> failed;
    for (const auto& row : m_rows) {
        if (!row.checked) continue;
        if (pumpEvents) pumpEvents();
        auto source = m_drives.toNative(row.quarantinePath);
        auto target = m_drives.toNative(row.originalPath);
        if (source && target && DecompressFile(*source, *target))
            ++restored;
        else
            failed.push_back(row.originalPath);
    }
    if (restored > 0)
        m_dialogs.showMessage("提示", "已经还原了 " + std::to_string(restored) + " 个文件。",
                              DialogIcon::Information);
    if (!failed.empty())
        m_dialogs.showMessage("提示", messageWithPaths("以下文件无法还原：", failed),
                              DialogIcon::Warning);
}

void QuarantineManagerModel::suiButton2Click() {
    auto lines = readQuarantineIndex(m_programFolder);
    if (!lines) return; // nothing is deleted when the index can't be read
    std::vector<std::size_t> ticked;
    for (std::size_t i = m_rows.size(); i-- > 0;) {
        if (!m_rows[i].checked) continue;
        ticked.push_back(i);
        if (i < lines->size()) lines->erase(lines->begin() + static_cast<std::ptrdiff_t>(i));
    }
    // The index is written first: when that fails, every file and row stays as it was.
    if (!writeQuarantineIndex(m_programFolder, *lines)) return;
    for (std::size_t i : ticked) {
        if (auto file = m_drives.toNative(m_rows[i].quarantinePath)) {
            std::error_code ec;
            std::filesystem::remove(*file, ec);
        }
        m_rows.erase(m_rows.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

} // namespace veskar::scanner
