#include "scanner/ResultRows.h"

#include "scanner/ThreatCategory.h"

#include <algorithm>

namespace veskar::scanner {

using View = ListedPaths::View;

void ResultRows::touch() {
    ++m_version;
    notify([](ResultRowsObserver& o) {
        o.rowsChanged(ResultView::Detections);
        o.rowsChanged(ResultView::Suspicious);
    });
}

void ResultRows::removeObserver(ResultRowsObserver* observer) {
    m_observers.erase(std::remove(m_observers.begin(), m_observers.end(), observer),
                      m_observers.end());
}

void ResultRows::addDetection(const Detection& d) {
    ++m_version;
    std::size_t at = m_detections.size();
    notify([&](ResultRowsObserver& o) { o.beginInsert(ResultView::Detections, at, at); });
    m_detections.push_back(DetectionRow{true,
                                        ThreatCategoryOf(d.threatName) + "(" + d.threatName + ")",
                                        d.path, RowStatus::Unhandled, d.threatName, d.stamp});
    m_listed.add(View::Detections, d.path);
    notify([](ResultRowsObserver& o) { o.endInsert(ResultView::Detections); });
}

void ResultRows::addSuspicious(const std::string& path) {
    ++m_version;
    std::size_t at = m_suspicious.size();
    notify([&](ResultRowsObserver& o) { o.beginInsert(ResultView::Suspicious, at, at); });
    m_suspicious.push_back(SuspiciousRow{true, path});
    m_listed.add(View::Suspicious, path);
    notify([](ResultRowsObserver& o) { o.endInsert(ResultView::Suspicious); });
}

void ResultRows::removeRange(ResultView view, std::size_t first, std::size_t count) {
    if (count == 0) return;
    ++m_version;
    notify([&](ResultRowsObserver& o) { o.beginRemove(view, first, first + count - 1); });
    auto listView = view == ResultView::Detections ? View::Detections : View::Suspicious;
    auto drop = [&](auto& rows) {
        auto begin = rows.begin() + static_cast<std::ptrdiff_t>(first);
        auto end = begin + static_cast<std::ptrdiff_t>(count);
        if (count == rows.size())
            m_listed.clear(listView);
        else
            for (auto it = begin; it != end; ++it)
                m_listed.remove(listView, it->path);
        rows.erase(begin, end);
    };
    if (view == ResultView::Detections)
        drop(m_detections);
    else
        drop(m_suspicious);
    notify([&](ResultRowsObserver& o) { o.endRemove(view); });
}

void ResultRows::removeDetection(std::size_t index) {
    (void)m_detections.at(index); // out of range throws, as before
    removeRange(ResultView::Detections, index, 1);
}

void ResultRows::removeSuspicious(std::size_t index) {
    (void)m_suspicious.at(index);
    removeRange(ResultView::Suspicious, index, 1);
}

void ResultRows::clearDetections() {
    removeRange(ResultView::Detections, 0, m_detections.size());
    m_listed.clear(View::Detections);
}

void ResultRows::clearSuspicious() {
    removeRange(ResultView::Suspicious, 0, m_suspicious.size());
    m_listed.clear(View::Suspicious);
}

} // namespace veskar::scanner
