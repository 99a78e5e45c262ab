#pragma once

#include "scanner/ResultRows.h"

#include <QAbstractTableModel>

namespace veskar::scanner::ui {

// Maps the rows of the results view: a tick and the columns "木马名称", "路径", "状态".
class DetectionTableModel : public QAbstractTableModel {
public:
    explicit DetectionTableModel(ResultRows& rows, QObject* parent = nullptr)
        : QAbstractTableModel(parent), m_rows(rows) {}
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Redraws when the rows changed since the last call.
    void sync();

private:
    ResultRows& m_rows;
    std::uint64_t m_shown = ~0ull;
};

// Maps the rows of the suspicious-files view: a tick and the column "路径".
class SuspiciousTableModel : public QAbstractTableModel {
public:
    explicit SuspiciousTableModel(ResultRows& rows, QObject* parent = nullptr)
        : QAbstractTableModel(parent), m_rows(rows) {}
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    void sync();

private:
    ResultRows& m_rows;
    std::uint64_t m_shown = ~0ull;
};

} // namespace veskar::scanner::ui
