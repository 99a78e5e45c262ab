#pragma once

#include "common/ObservedRows.h"
#include "scanner/ListedPaths.h"
#include "scanner/SessionState.h"

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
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

// Keeps the listed paths of one view in step with its rows: a row's path is listed while
// the row is there. Rows keep their path; only ticks and statuses change in place.
template <typename Row> class ListedPathsKeeper : private RowsObserver {
public:
    ListedPathsKeeper(ListedPaths& listed, ListedPaths::View view, ObservedRows<Row>& rows)
        : m_listed(listed), m_view(view), m_rows(&rows) {
        rows.addObserver(this);
    }
    ~ListedPathsKeeper() override {
        if (m_rows) m_rows->removeObserver(this);
    }
    ListedPathsKeeper(const ListedPathsKeeper&) = delete;
    ListedPathsKeeper& operator=(const ListedPathsKeeper&) = delete;

private:
    void beginInsert(std::size_t first, std::size_t last) override { m_inserted = {first, last}; }
    void endInsert() override {
        for (std::size_t i = m_inserted.first; i <= m_inserted.second; ++i)
            m_listed.add(m_view, (*m_rows)[i].path);
    }
    void beginRemove(std::size_t first, std::size_t last) override {
        if (first == 0 && last + 1 == m_rows->size()) {
            m_listed.clear(m_view);
            return;
        }
        for (std::size_t i = first; i <= last; ++i)
            m_listed.remove(m_view, (*m_rows)[i].path);
    }
    void endRemove() override {}
    void rowsChanged(std::size_t, std::size_t) override {}
    void rowsGone() override { m_rows = nullptr; }

    ListedPaths& m_listed;
    ListedPaths::View m_view;
    ObservedRows<Row>* m_rows;
    std::pair<std::size_t, std::size_t> m_inserted;
};

// The rows of the results view and of the suspicious-files view. Every insertion and removal,
// whichever call makes it, keeps the listed paths that the workers consult in step; views
// observe the two row lists. Used on the user-interface thread only.
class ResultRows {
public:
    explicit ResultRows(ListedPaths& listed) : m_listed(listed) {}

    void addDetection(const Detection& detection);
    void addSuspicious(const std::string& path);
    void removeDetection(std::size_t index);
    void removeSuspicious(std::size_t index);
    void clearDetections();
    void clearSuspicious();

    // Ticks and statuses change through these (setChecked, update), which tell the views.
    ObservedRows<DetectionRow>& detections() { return m_detections; }
    const ObservedRows<DetectionRow>& detections() const { return m_detections; }
    ObservedRows<SuspiciousRow>& suspicious() { return m_suspicious; }
    const ObservedRows<SuspiciousRow>& suspicious() const { return m_suspicious; }

private:
    ListedPaths& m_listed;
    ObservedRows<DetectionRow> m_detections;
    ObservedRows<SuspiciousRow> m_suspicious;
    // After the rows: they stop observing before the rows go.
    ListedPathsKeeper<DetectionRow> m_listedDetections{m_listed, ListedPaths::View::Detections,
                                                       m_detections};
    ListedPathsKeeper<SuspiciousRow> m_listedSuspicious{m_listed, ListedPaths::View::Suspicious,
                                                        m_suspicious};
};

} // namespace veskar::scanner
