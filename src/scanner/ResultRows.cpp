#include "scanner/ResultRows.h"

#include "scanner/ThreatCategory.h"

namespace veskar::scanner {

using View = ListedPaths::View;

void ResultRows::addDetection(const Detection& d) {
    ++m_version;
    m_detections.push_back(DetectionRow{true,
                                        ThreatCategoryOf(d.threatName) + "(" + d.threatName + ")",
                                        d.path, std::string(StatusUnhandled), d.threatName});
    m_listed.add(View::Detections, d.path);
}

void ResultRows::addSuspicious(const std::string& path) {
    ++m_version;
    m_suspicious.push_back(SuspiciousRow{true, path});
    m_listed.add(View::Suspicious, path);
}

void ResultRows::removeDetection(std::size_t index) {
    ++m_version;
    m_listed.remove(View::Detections, m_detections.at(index).path);
    m_detections.erase(m_detections.begin() + static_cast<std::ptrdiff_t>(index));
}

void ResultRows::removeSuspicious(std::size_t index) {
    ++m_version;
    m_listed.remove(View::Suspicious, m_suspicious.at(index).path);
    m_suspicious.erase(m_suspicious.begin() + static_cast<std::ptrdiff_t>(index));
}

void ResultRows::clearDetections() {
    ++m_version;
    m_detections.clear();
    m_listed.clear(View::Detections);
}

void ResultRows::clearSuspicious() {
    ++m_version;
    m_suspicious.clear();
    m_listed.clear(View::Suspicious);
}

} // namespace veskar::scanner
