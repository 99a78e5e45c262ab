#pragma once

#include "scanner/ResultActions.h"
#include "scanner/ResultRows.h"

#include <QAbstractTableModel>

namespace veskar::scanner::ui {

// Maps the rows of one result view: the results ("木马名称", "路径", "状态") or the
// suspicious files ("路径"), each row with its tick in the first column.
class ResultTableModel : public QAbstractTableModel {
public:
    ResultTableModel(ResultRows& rows, ResultView view, QObject* parent = nullptr)
        : QAbstractTableModel(parent), m_rows(rows), m_view(view) {}
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Redraws when the rows changed since the last call.
    void sync();

private:
    bool& checked(int row);
    ResultRows& m_rows;
    ResultView m_view;
    std::uint64_t m_shown = ~0ull;
};

} // namespace veskar::scanner::ui
