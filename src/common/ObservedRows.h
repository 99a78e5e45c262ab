#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <utility>
#include <vector>

namespace veskar {

// Told of every change of a row list, before and after it, so that a view can keep its
// selection and scroll position: rows are inserted and removed one range at a time and
// changed in place, never reset.
class RowsObserver {
public:
    virtual ~RowsObserver() = default;
    virtual void beginInsert(std::size_t first, std::size_t last) = 0;
    virtual void endInsert() = 0;
    virtual void beginRemove(std::size_t first, std::size_t last) = 0;
    virtual void endRemove() = 0;
    // Rows first..last were changed in place.
    virtual void rowsChanged(std::size_t first, std::size_t last) = 0;
    // The rows are being destroyed: the observer lets go of them.
    virtual void rowsGone() = 0;
};

// The rows of a list, read as a vector and changed only through calls that tell the
// observers. Used on one thread (the window's).
template <typename Row> class ObservedRows {
public:
    ObservedRows() = default;
    ~ObservedRows() {
        for (auto* o : std::vector<RowsObserver*>(m_observers))
            o->rowsGone();
    }
    ObservedRows(const ObservedRows&) = delete;
    ObservedRows& operator=(const ObservedRows&) = delete;

    const std::vector<Row>& all() const { return m_rows; }
    std::size_t size() const { return m_rows.size(); }
    bool empty() const { return m_rows.empty(); }
    const Row& operator[](std::size_t i) const { return m_rows[i]; }
    const Row& at(std::size_t i) const { return m_rows.at(i); }
    const Row& back() const { return m_rows.back(); }
    auto begin() const { return m_rows.begin(); }
    auto end() const { return m_rows.end(); }

    void append(Row row) {
        std::size_t at = m_rows.size();
        notify([&](RowsObserver& o) { o.beginInsert(at, at); });
        m_rows.push_back(std::move(row));
        notify([](RowsObserver& o) { o.endInsert(); });
    }
    // All of `rows` at the end as one insertion.
    void append(std::vector<Row> rows) {
        if (rows.empty()) return;
        std::size_t at = m_rows.size();
        notify([&](RowsObserver& o) { o.beginInsert(at, at + rows.size() - 1); });
        m_rows.insert(m_rows.end(), std::make_move_iterator(rows.begin()),
                      std::make_move_iterator(rows.end()));
        notify([](RowsObserver& o) { o.endInsert(); });
    }
    void erase(std::size_t index) { eraseRange(index, 1); }
    void eraseRange(std::size_t first, std::size_t count) {
        if (count == 0 || first >= m_rows.size()) return;
        count = std::min(count, m_rows.size() - first);
        notify([&](RowsObserver& o) { o.beginRemove(first, first + count - 1); });
        auto begin = m_rows.begin() + static_cast<std::ptrdiff_t>(first);
        m_rows.erase(begin, begin + static_cast<std::ptrdiff_t>(count));
        notify([](RowsObserver& o) { o.endRemove(); });
    }
    void clear() { eraseRange(0, m_rows.size()); }
    // The rows replaced by `rows`: the old ones removed, the new ones inserted.
    void assign(std::vector<Row> rows) {
        clear();
        append(std::move(rows));
    }
    // The rows replaced by `rows` of a list that mostly grows (a log): when the rows shown are
    // the start of `rows`, only the new ones are added, so the selection and the scroll
    // position stay; otherwise all are replaced.
    void growTo(std::vector<Row> rows) {
        bool grown =
            rows.size() >= m_rows.size() && std::equal(m_rows.begin(), m_rows.end(), rows.begin());
        if (!grown) {
            assign(std::move(rows));
            return;
        }
        rows.erase(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(m_rows.size()));
        append(std::move(rows));
    }
    // Changes row `index` in place with `change(Row&)`.
    template <typename Change> void update(std::size_t index, Change&& change) {
        change(m_rows.at(index));
        notify([&](RowsObserver& o) { o.rowsChanged(index, index); });
    }
    // Changes every row in place with `change(Row&)`.
    template <typename Change> void updateAll(Change&& change) {
        if (m_rows.empty()) return;
        for (auto& row : m_rows)
            change(row);
        notify([&](RowsObserver& o) { o.rowsChanged(0, m_rows.size() - 1); });
    }
    // For rows with a tick.
    void setChecked(std::size_t index, bool checked) {
        update(index, [&](Row& row) { row.checked = checked; });
    }
    void setAllChecked(bool checked) {
        updateAll([&](Row& row) { row.checked = checked; });
    }

    void addObserver(RowsObserver* observer) { m_observers.push_back(observer); }
    void removeObserver(RowsObserver* observer) {
        m_observers.erase(std::remove(m_observers.begin(), m_observers.end(), observer),
                          m_observers.end());
    }

private:
    template <typename Fn> void notify(Fn&& fn) {
        for (auto* o : m_observers)
            fn(*o);
    }

    std::vector<Row> m_rows;
    std::vector<RowsObserver*> m_observers;
};

} // namespace veskar
