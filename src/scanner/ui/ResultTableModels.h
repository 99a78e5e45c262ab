#pragma once

#include "scanner/ResultActions.h"
#include "scanner/ResultRows.h"

#include <QAbstractTableModel>

namespace veskar::scanner::ui {

// The caption of a detection's status in the "状态" column.
std::string_view statusCaption(RowStatus status);

// Maps the rows of one result view: the results ("木马名称", "路径", "状态") or the
// suspicious files ("路径"), each row with its tick in the first column. Row changes arrive
// as insertions, removals and data changes, so the user's selection survives a scan.
class ResultTableModel : public QAbstractTableModel, private ResultRowsObserver {
public:
    ResultTableModel(ResultRows& rows, ResultView view, QObject* parent = nullptr);
    ~ResultTableModel() override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    void beginInsert(ResultView view, std::size_t first, std::size_t last) override;
    void endInsert(ResultView view) override;
    void beginRemove(ResultView view, std::size_t first, std::size_t last) override;
    void endRemove(ResultView view) override;
    void rowsChanged(ResultView view) override;
    bool& checked(int row);
    ResultRows& m_rows;
    ResultView m_view;
};

} // namespace veskar::scanner::ui
