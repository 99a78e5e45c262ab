#include "console/HistoryModel.h"

#include "common/SplitFields.h"
#include "common/TextFile.h"
#include "common/WindowsPath.h"
#include "platform/Gb18030.h"

#include <cerrno>

namespace veskar::console {

namespace {

constexpr std::string_view HistoryName = "his.log";

} // namespace

void HistoryModel::loadAtStart() {
    auto lines = readAnsiLines(m_programFolder / HistoryName);
    std::size_t count = lines ? lines->size() : 0; // unreadable counts as empty
    if (count < HistoryStartLimit) load();
}

void HistoryModel::load() {
    auto path = m_programFolder / HistoryName;
    auto lines = readAnsiLines(path);
    if (!lines && lines.error().code == ENOENT) {
        if (auto r = writeFileAtomic(path, ""); !r)
            m_dialogs.showMessage("错误", failureLine(path.string(), r.error()),
                                  platform::DialogIcon::Error);
        lines = std::vector<std::string>{};
    }
    m_rows.clear();
    if (!lines) { // it exists but can't be read: it is left as it is
        m_dialogs.showMessage("错误", failureLine(path.string(), lines.error()),
                              platform::DialogIcon::Error);
        return;
    }
    for (std::size_t i = 0; i < lines->size(); ++i) {
        auto pieces = SplitFields((*lines)[i], ',');
        if (pieces.size() < 3) {
            m_dialogs.showMessage(
                "错误", "his.log 第 " + std::to_string(i + 1) + " 行格式不对：" + (*lines)[i],
                platform::DialogIcon::Error);
            return;
        }
        m_rows.push_back(HistoryViewRow{pieces[0], pieces[1], pieces[2]});
    }
}

std::optional<std::string> HistoryModel::copyText() {
    auto path = m_programFolder / HistoryName;
    auto bytes = readFileBytes(path);
    if (!bytes) {
        m_dialogs.showMessage("错误", failureLine(path.string(), bytes.error()),
                              platform::DialogIcon::Error);
        return std::nullopt;
    }
    return ansiToUtf8(*bytes);
}

void HistoryModel::clear() {
    auto path = m_programFolder / HistoryName;
    if (auto r = writeFileAtomic(path, ""); !r)
        m_dialogs.showMessage("错误", failureLine(path.string(), r.error()),
                              platform::DialogIcon::Error);
    load();
}

} // namespace veskar::console
