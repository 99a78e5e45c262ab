#pragma once

#include "scanner/ListedPaths.h"
#include "scanner/SessionState.h"

#include <cstdint>
#include <string>
#include <vector>

namespace veskar::scanner {

struct DetectionRow {
    bool checked = true;
    std::string caption; // category(threat name)
    std::string path;
    std::string status; // "未处理" when added
    std::string threatName;
};

struct SuspiciousRow {
    bool checked = true;
    std::string path;
};

inline constexpr std::string_view StatusUnhandled = "未处理";

// The rows of the results view and of the suspicious-files view. Every change keeps the
// listed paths that the workers consult in step. Used on the user-interface thread only.
class ResultRows {
public:
    explicit ResultRows(ListedPaths& listed) : m_listed(listed) {}

    void addDetection(const Detection& detection);
    void addSuspicious(const std::string& path);
    void removeDetection(std::size_t index);
    void removeSuspicious(std::size_t index);
    void clearDetections();
    void clearSuspicious();

    // Grows with every change of the rows, so that a view knows when to redraw.
    std::uint64_t version() const { return m_version; }
    void touch() { ++m_version; }

    std::vector<DetectionRow>& detections() { return m_detections; }
    const std::vector<DetectionRow>& detections() const { return m_detections; }
    std::vector<SuspiciousRow>& suspicious() { return m_suspicious; }
    const std::vector<SuspiciousRow>& suspicious() const { return m_suspicious; }

private:
    ListedPaths& m_listed;
    std::vector<DetectionRow> m_detections;
    std::vector<SuspiciousRow> m_suspicious;
    std::uint64_t m_version = 0;
};

} // namespace veskar::scanner
