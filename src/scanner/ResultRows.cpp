/*
 * Adds and removes result rows through the observed row lists. The keepers observe those lists and
 * list or unlist each row's path.
 */
#include "scanner/ResultRows.h"

#include "scanner/ThreatCategory.h"

namespace veskar::scanner {

void ResultRows::addDetection(const Detection& d) {
    // A new detection starts ticked and unhandled, with the caption category(threat name).
    m_detections.append(DetectionRow{true,
                                     ThreatCategoryOf(d.threatName) + "(" + d.threatName + ")",
                                     d.path, RowStatus::Unhandled, d.threatName, d.stamp});
}

void ResultRows::addSuspicious(const std::string& path) {
    m_suspicious.append(SuspiciousRow{true, path});
}

void ResultRows::removeDetection(std::size_t index) {
    (void)m_detections.at(index); // out of range throws
    // The index is checked first, so an invalid one fails before erase is asked to remove
    // anything.
    m_detections.erase(index);
}

void ResultRows::removeSuspicious(std::size_t index) {
    (void)m_suspicious.at(index);
    m_suspicious.erase(index);
}

void ResultRows::clearDetections() {
    m_detections.clear();
}

void ResultRows::clearSuspicious() {
    m_suspicious.clear();
}

} // namespace veskar::scanner
