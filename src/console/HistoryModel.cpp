#include "console/HistoryModel.h"

#include "common/SplitFields.h"
#include "common/TextFile.h"
#include "console/UserMessages.h"
#include "platform/Gb18030.h"

#include <cerrno>

namespace veskar::console {

namespace {

constexpr std::string_view HistoryName = "his.log";

} // namespace

void HistoryModel::loadAtStart() {
    auto lines = readAnsiLines(m_programFolder / HistoryName);
    std::size_t count = lines ? lines->size() : 0; // unreadable counts as empty
    // No message box before the window (nor at log-on): a problem shows in the tab.
    if (count < HistoryStartLimit) fill(false);
}

void HistoryModel::load() {
    fill(true);
}

void HistoryModel::tell(std::string text, bool withMessage) {
    if (withMessage) m_dialogs.showMessage("错误", text, platform::DialogIcon::Error);
    m_problem = std::move(text);
}

void HistoryModel::fill(bool withMessage) {
    auto path = m_programFolder / HistoryName;
    m_problem.reset();
    auto lines = readAnsiLines(path);
    if (!lines && lines.error().code == ENOENT) {
        if (auto r = writeFileAtomic(path, ""); !r)
            tell(fileFailureMessage(m_programFolder, path, r.error()), withMessage);
        lines = std::vector<std::string>{};
    }
    if (!lines) {
        m_rows.clear(); // it exists but can't be read: it is left as it is
        tell(fileFailureMessage(m_programFolder, path, lines.error(), FileAction::Read),
             withMessage);
        return;
    }
    std::vector<HistoryViewRow> rows;
    for (std::size_t i = 0; i < lines->size(); ++i) {
        auto pieces = SplitFields((*lines)[i], ',');
        if (pieces.size() < 3) {
            tell("his.log 第 " + std::to_string(i + 1) + " 行格式不对：" + (*lines)[i],
                 withMessage);
            break;
        }
        rows.push_back(HistoryViewRow{pieces[0], pieces[1], pieces[2]});
    }
    // his.log only grows between two fillings (a scan appends its lines) unless it was
    // emptied.
    m_rows.growTo(std::move(rows));
}

std::optional<std::string> HistoryModel::copyText() {
    auto path = m_programFolder / HistoryName;
    auto bytes = readFileBytes(path);
    if (!bytes) {
        m_dialogs.showMessage(
            "错误", fileFailureMessage(m_programFolder, path, bytes.error(), FileAction::Read),
            platform::DialogIcon::Error);
        return std::nullopt;
    }
    return ansiToUtf8(*bytes);
}

void HistoryModel::clear() {
    auto path = m_programFolder / HistoryName;
    if (auto r = writeFileAtomic(path, ""); !r)
        m_dialogs.showMessage("错误", fileFailureMessage(m_programFolder, path, r.error()),
                              platform::DialogIcon::Error);
    load();
}

} // namespace veskar::console
