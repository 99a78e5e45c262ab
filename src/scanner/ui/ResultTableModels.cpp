#include "scanner/ui/ResultTableModels.h"

namespace veskar::scanner::ui {

namespace {

QString text(const std::string& s) { return QString::fromStdString(s); }

Qt::ItemFlags rowFlags(const QModelIndex& index) {
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == 0) f |= Qt::ItemIsUserCheckable;
    return f;
}

} // namespace

int DetectionTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.detections().size());
}

int DetectionTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 3;
}

QVariant DetectionTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const DetectionRow& row = m_rows.detections()[static_cast<std::size_t>(index.row())];
    if (role == Qt::CheckStateRole && index.column() == 0)
        return row.checked ? Qt::Checked : Qt::Unchecked;
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
    switch (index.column()) {
    case 0: return text(row.caption);
    case 1: return text(row.path);
    default: return text(row.status);
    }
}

bool DetectionTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::CheckStateRole || index.column() != 0 || index.row() >= rowCount()) return false;
    m_rows.detections()[static_cast<std::size_t>(index.row())].checked =
        value.toInt() == Qt::Checked;
    emit dataChanged(index, index, {role});
    return true;
}

QVariant DetectionTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    static const char* headers[] = {"木马名称", "路径", "状态"};
    return QString::fromUtf8(headers[section]);
}

Qt::ItemFlags DetectionTableModel::flags(const QModelIndex& index) const { return rowFlags(index); }

void DetectionTableModel::sync() {
    if (m_shown == m_rows.version()) return;
    beginResetModel();
    m_shown = m_rows.version();
    endResetModel();
}

int SuspiciousTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.suspicious().size());
}

int SuspiciousTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 1;
}

QVariant SuspiciousTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const SuspiciousRow& row = m_rows.suspicious()[static_cast<std::size_t>(index.row())];
    if (role == Qt::CheckStateRole) return row.checked ? Qt::Checked : Qt::Unchecked;
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) return text(row.path);
    return {};
}

bool SuspiciousTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::CheckStateRole || index.row() >= rowCount()) return false;
    m_rows.suspicious()[static_cast<std::size_t>(index.row())].checked = value.toInt() == Qt::Checked;
    emit dataChanged(index, index, {role});
    return true;
}

QVariant SuspiciousTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    return QString::fromUtf8("路径");
}

Qt::ItemFlags SuspiciousTableModel::flags(const QModelIndex& index) const { return rowFlags(index); }

void SuspiciousTableModel::sync() {
    if (m_shown == m_rows.version()) return;
    beginResetModel();
    m_shown = m_rows.version();
    endResetModel();
}

} // namespace veskar::scanner::ui
