#pragma once

#include "common/ObservedRows.h"

#include <QAbstractTableModel>

#include <functional>
#include <string>
#include <vector>

namespace veskar::ui {

// Shows ObservedRows in a view: each column one text of the row under its caption, a field of
// the row or one made from it (a caption for a state); rows with a `checked` field carry it as the
// first column's tick, which the view can change. Inserts, removals and changes of the rows arrive
// as the model's own, so the view keeps its selection and scroll position while rows come and go.
template <typename Row> class RowsTableModel : public QAbstractTableModel, private RowsObserver {
public:
    using TextOf = std::function<std::string(const Row&)>;
    struct Column {
        Column(const char* caption, std::string Row::*text) : caption(caption), text(text) {}
        Column(const char* caption, TextOf textOf) : caption(caption), textOf(std::move(textOf)) {}
        const char* caption;              // UTF-8; empty for a list shown without a header
        std::string Row::*text = nullptr; // the column's field, or
        TextOf textOf;                    // the column's text made from the row
    };
    static constexpr bool HasTick = requires(Row & row) { row.checked = true; };

    RowsTableModel(ObservedRows<Row>& rows, std::vector<Column> columns, QObject* parent = nullptr)
        : QAbstractTableModel(parent), m_rows(&rows), m_columns(std::move(columns)) {
        rows.addObserver(this);
    }
    ~RowsTableModel() override {
        if (m_rows) m_rows->removeObserver(this);
    }

    // Each cell's text also as its tooltip (for columns too narrow for it).
    bool toolTips = false;

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() || !m_rows ? 0 : static_cast<int>(m_rows->size());
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!checkIndex(index, CheckIndexOption::IndexIsValid)) return {};
        const Row& row = (*m_rows)[static_cast<std::size_t>(index.row())];
        if constexpr (HasTick)
            if (role == Qt::CheckStateRole && index.column() == 0)
                return row.checked ? Qt::Checked : Qt::Unchecked;
        if (role != Qt::DisplayRole && !(toolTips && role == Qt::ToolTipRole)) return {};
        const Column& column = m_columns[static_cast<std::size_t>(index.column())];
        return QString::fromStdString(column.text ? row.*(column.text) : column.textOf(row));
    }
    bool setData(const QModelIndex& index, const QVariant& value, int role) override {
        if constexpr (HasTick) {
            if (role != Qt::CheckStateRole || index.column() != 0 ||
                !checkIndex(index, CheckIndexOption::IndexIsValid))
                return false;
            // The rows tell this model of the change (dataChanged).
            m_rows->setChecked(static_cast<std::size_t>(index.row()), value.toInt() == Qt::Checked);
            return true;
        } else {
            (void)index, (void)value, (void)role;
            return false;
        }
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
            section >= columnCount())
            return {};
        return QString::fromUtf8(m_columns[static_cast<std::size_t>(section)].caption);
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        if (!checkIndex(index, CheckIndexOption::IndexIsValid)) return Qt::NoItemFlags;
        Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
        if (HasTick && index.column() == 0) f |= Qt::ItemIsUserCheckable;
        return f;
    }

private:
    void beginInsert(std::size_t first, std::size_t last) override {
        beginInsertRows({}, static_cast<int>(first), static_cast<int>(last));
    }
    void endInsert() override { endInsertRows(); }
    void beginRemove(std::size_t first, std::size_t last) override {
        beginRemoveRows({}, static_cast<int>(first), static_cast<int>(last));
    }
    void endRemove() override { endRemoveRows(); }
    void rowsChanged(std::size_t first, std::size_t last) override {
        emit dataChanged(index(static_cast<int>(first), 0),
                         index(static_cast<int>(last), columnCount() - 1));
    }
    // The rows went before this model (their owner is destroyed first): it shows none.
    void rowsGone() override {
        beginResetModel();
        m_rows = nullptr;
        endResetModel();
    }

    ObservedRows<Row>* m_rows;
    std::vector<Column> m_columns;
};

} // namespace veskar::ui
