#pragma once

#include "scanner/ListedPaths.h"
#include "scanner/SessionState.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace veskar::scanner {

// What happened to a detection; the window shows it as a caption (statusCaption).
enum class RowStatus { Unhandled, Removed, RemovalFailed };

struct DetectionRow {
    bool checked = true;
    std::string caption; // category(threat name)
    std::string path;
    RowStatus status = RowStatus::Unhandled;
    std::string threatName;
    std::optional<platform::FileStamp> stamp; // what the scan examined
};

struct SuspiciousRow {
    bool checked = true;
    std::string path;
};

enum class ResultView { Detections, Suspicious };

// Told of every change of the rows, before and after it, so that a view can keep its
// selection: rows are inserted and removed one range at a time, never reset per row.
class ResultRowsObserver {
public:
    virtual ~ResultRowsObserver() = default;
    virtual void beginInsert(ResultView view, std::size_t first, std::size_t last) = 0;
    virtual void endInsert(ResultView view) = 0;
    virtual void beginRemove(ResultView view, std::size_t first, std::size_t last) = 0;
    virtual void endRemove(ResultView view) = 0;
    // Ticks or statuses of the view's rows changed.
    virtual void rowsChanged(ResultView view) = 0;
};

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

    // Grows with every change of the rows.
    std::uint64_t version() const { return m_version; }
    // Ticks or statuses were changed in place.
    void touch();

    void addObserver(ResultRowsObserver* observer) { m_observers.push_back(observer); }
    void removeObserver(ResultRowsObserver* observer);

    std::vector<DetectionRow>& detections() { return m_detections; }
    const std::vector<DetectionRow>& detections() const { return m_detections; }
    std::vector<SuspiciousRow>& suspicious() { return m_suspicious; }
    const std::vector<SuspiciousRow>& suspicious() const { return m_suspicious; }

private:
    template <typename Fn> void notify(Fn&& fn) {
        for (auto* o : m_observers)
            fn(*o);
    }
    void removeRange(ResultView view, std::size_t first, std::size_t count);

    ListedPaths& m_listed;
    std::vector<ResultRowsObserver*> m_observers;
    std::vector<DetectionRow> m_detections;
    std::vector<SuspiciousRow> m_suspicious;
    std::uint64_t m_version = 0;
};

} // namespace veskar::scanner
