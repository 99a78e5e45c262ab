#include "scanner/ui/ResultTableModels.h"

namespace veskar::scanner::ui {

std::string_view statusCaption(RowStatus status) {
    switch (status) {
    case RowStatus::Removed:
        return "已经清除";
    case RowStatus::RemovalFailed:
        return "清除失败";
    case RowStatus::Unhandled:
        break;
    }
    return "未处理";
}

int ResultTableModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid()) return 0;
    return static_cast<int>(m_view == ResultView::Detections ? m_rows.detections().size()
                                                             : m_rows.suspicious().size());
}

int ResultTableModel::columnCount(const QModelIndex& parent) const {
    if (parent.isValid()) return 0;
    return m_view == ResultView::Detections ? 3 : 1;
}

bool& ResultTableModel::checked(int row) {
    auto r = static_cast<std::size_t>(row);
    return m_view == ResultView::Detections ? m_rows.detections()[r].checked
                                            : m_rows.suspicious()[r].checked;
}

QVariant ResultTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    auto r = static_cast<std::size_t>(index.row());
    if (role == Qt::CheckStateRole && index.column() == 0)
        return const_cast<ResultTableModel*>(this)->checked(index.row()) ? Qt::Checked
                                                                         : Qt::Unchecked;
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
    if (m_view == ResultView::Suspicious)
        return QString::fromStdString(m_rows.suspicious()[r].path);
    const DetectionRow& row = m_rows.detections()[r];
    std::string_view text = index.column() == 0   ? std::string_view(row.caption)
                            : index.column() == 1 ? std::string_view(row.path)
                                                  : statusCaption(row.status);
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

bool ResultTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::CheckStateRole || index.column() != 0 || index.row() >= rowCount())
        return false;
    checked(index.row()) = value.toInt() == Qt::Checked;
    emit dataChanged(index, index, {role});
    return true;
}

QVariant ResultTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= columnCount())
        return {};
    static const char* detections[] = {"木马名称", "路径", "状态"};
    return QString::fromUtf8(m_view == ResultView::Detections ? detections[section] : "路径");
}

Qt::ItemFlags ResultTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == 0) f |= Qt::ItemIsUserCheckable;
    return f;
}

ResultTableModel::ResultTableModel(ResultRows& rows, ResultView view, QObject* parent)
    : QAbstractTableModel(parent), m_rows(rows), m_view(view) {
    m_rows.addObserver(this);
}

ResultTableModel::~ResultTableModel() {
    m_rows.removeObserver(this);
}

void ResultTableModel::beginInsert(ResultView view, std::size_t first, std::size_t last) {
    if (view == m_view) beginInsertRows({}, static_cast<int>(first), static_cast<int>(last));
}

void ResultTableModel::endInsert(ResultView view) {
    if (view == m_view) endInsertRows();
}

void ResultTableModel::beginRemove(ResultView view, std::size_t first, std::size_t last) {
    if (view == m_view) beginRemoveRows({}, static_cast<int>(first), static_cast<int>(last));
}

void ResultTableModel::endRemove(ResultView view) {
    if (view == m_view) endRemoveRows();
}

void ResultTableModel::rowsChanged(ResultView view) {
    if (view != m_view || rowCount() == 0) return;
    emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

} // namespace veskar::scanner::ui
