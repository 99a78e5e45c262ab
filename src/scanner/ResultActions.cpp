/*
 * Carries out the buttons and menus of the result pages and the log page against the shared window
 * model. Rows are looked up by view and index, and their paths are handed to the launcher or
 * written as hand-off lists for the uploader. History lines are read from, and cleared in, the
 * program folder. A failed write is shown as an error dialog and stops the step that needed the
 * file.
 */
#include "scanner/ResultActions.h"
#include "common/HandOffFiles.h"
#include "common/ProgramNames.h"

#include "common/SplitFields.h"
#include "common/TextFile.h"
#include "common/WindowsPath.h"
#include "platform/PercentEncoding.h"
#include "platform/ProgramFolder.h"
#include "scanner/ScanHistory.h"
#include "scanner/TickedRemoval.h"

namespace veskar::scanner {

using platform::DialogIcon;

void ResultActions::removeTicked() {
    removeTickedNow(m_model, RemovalKind::Remove);
}

void ResultActions::setAllTicked(bool checked) {
    m_model.view().selectAll = checked;
    m_model.rows().detections().setAllChecked(checked);
}

// The search list is flat, a caption followed by its address prefix, so caption k is entry 2k.
// With five entries, captions 0 to 2 are filled and the fourth stays empty.
std::array<std::optional<std::string>, 4> ResultActions::searchMenuCaptions() const {
    std::array<std::optional<std::string>, 4> captions;
    const auto& entries = m_model.store().searchMenuEntries;
    for (std::size_t k = 0; k < captions.size() && 2 * k < entries.size(); ++k)
        captions[k] = entries[2 * k];
    return captions;
}

std::optional<std::string> ResultActions::searchAddress(std::size_t entry,
                                                        const std::string& path) const {
    const auto& entries = m_model.store().searchMenuEntries;
    // Entry k needs its prefix at index 2k+1. With three entries, entry 1 would need index 3 and
    // gets nothing.
    if (2 * entry + 1 >= entries.size()) return std::nullopt;
    return entries[2 * entry + 1] + platform::percentEncode(fileNamePart(path));
}

// Gives nothing when no row is selected or the index is past the end of that view's rows; every
// caller then does nothing.
std::optional<std::string> ResultActions::rowPath(ResultView view,
                                                  std::optional<std::size_t> row) const {
    if (!row) return std::nullopt;
    auto& rows = m_model.rows();
    if (view == ResultView::Detections)
        return *row < rows.detections().size() ? std::optional(rows.detections()[*row].path)
                                               : std::nullopt;
    return *row < rows.suspicious().size() ? std::optional(rows.suspicious()[*row].path)
                                           : std::nullopt;
}

void ResultActions::search(std::size_t entry, ResultView view, std::optional<std::size_t> row) {
    auto path = rowPath(view, row);
    if (!path) return;
    if (auto address = searchAddress(entry, *path)) m_model.services().launcher.openUrl(*address);
}

void ResultActions::locate(ResultView view, std::optional<std::size_t> row) {
    auto path = rowPath(view, row);
    // Nothing is shown for an empty path or for one the drive map can't turn into a native path.
    if (!path || path->empty()) return;
    if (auto native = m_model.drives().toNative(*path))
        m_model.services().launcher.revealFile(*native);
}

void ResultActions::reportFalsePositive(std::optional<std::size_t> row) {
    auto path = rowPath(ResultView::Detections, row);
    if (!path) return;
    // The false-positive list holds only this path. When it can't be written, the uploader is not
    // started.
    if (auto r = writeAnsiLines(m_model.programFolder() / HandOff::FalsePositiveList, {*path});
        !r) {
        m_model.services().dialogs.showMessage("错误", r.error().message, DialogIcon::Error);
        return;
    }
    m_model.services().launcher.startProgram(
        platform::programExecutable(m_model.programFolder(), Program::Submit), {"p"});
}

void ResultActions::submitSuspicious() {
    std::vector<std::string> paths;
    for (const auto& row : m_model.rows().suspicious())
        paths.push_back(row.path);
    const auto& folder = m_model.programFolder();
    // Both files are written before any check, even with no suspicious rows, which empties the
    // list. An empty list then only skips the launch.
    auto listed = writeAnsiLines(folder / HandOff::SuspiciousList, paths);
    auto digests = writeAnsiLines(platform::programFile(folder, HandOff::ExaminedDigests),
                                  m_model.engine().examinedDigests());
    if (!listed || !digests) {
        m_model.services().dialogs.showMessage(
            "错误", (!listed ? listed.error() : digests.error()).message, DialogIcon::Error);
        return;
    }
    if (paths.empty()) return;
    m_model.services().launcher.startProgram(platform::programExecutable(folder, Program::Submit),
                                             {"ok"});
}

void ResultActions::clearSuspicious() {
    m_model.rows().clearSuspicious();
    // Called after the clear, so the labels are made from the emptied rows.
    m_model.updateRowLabels();
}

void ResultActions::refreshHistoryRows() {
    std::vector<HistoryRow> rows;
    // A his.log that can't be read shows as empty, as one that is missing.
    if (auto lines = readHistory(m_model.programFolder()))
        for (const auto& line : *lines)
            rows.push_back(parseHistoryLine(line));
    // A scan only appends to his.log, so the rows shown usually stay and the new ones follow.
    m_historyRows.growTo(std::move(rows));
}

std::string ResultActions::historyText() const {
    std::string text;
    // A history that can't be read gives empty text. Each line read ends in CRLF.
    auto lines = readHistory(m_model.programFolder());
    if (lines)
        for (const auto& line : *lines)
            text += line + "\r\n";
    return text;
}

void ResultActions::clearHistoryLog() {
    if (auto r = clearHistory(m_model.programFolder()); !r)
        m_model.services().dialogs.showMessage("错误", r.error().message, DialogIcon::Error);
}

} // namespace veskar::scanner
