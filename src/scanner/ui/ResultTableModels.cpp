/*
 * Builds the table models for the scanner window's detection and suspicious-file views over the
 * shared ResultRows. It also supplies the caption for each detection status.
 */
#include "scanner/ui/ResultTableModels.h"

namespace veskar::scanner::ui {

std::string_view statusCaption(RowStatus status) {
    switch (status) {
    case RowStatus::Removed:
        return "已经清除";
    case RowStatus::RemovalFailed:
        return "清除失败";
    case RowStatus::Unhandled:
        // Unhandled breaks to the caption after the switch, which also serves any value outside
        // the listed cases.
        break;
    }
    return "未处理";
}

DetectionTableModel* newDetectionModel(ResultRows& rows, QObject* parent) {
    // The status column is computed from each row's status when asked, rather than read from a
    // stored text field.
    auto status = [](const DetectionRow& row) { return std::string(statusCaption(row.status)); };
    auto* model = new DetectionTableModel(
        rows.detections(),
        {{"木马名称", &DetectionRow::caption}, {"路径", &DetectionRow::path}, {"状态", status}},
        parent);
    model->toolTips = true;
    return model;
}

SuspiciousTableModel* newSuspiciousModel(ResultRows& rows, QObject* parent) {
    auto* model =
        new SuspiciousTableModel(rows.suspicious(), {{"路径", &SuspiciousRow::path}}, parent);
    model->toolTips = true;
    return model;
}

} // namespace veskar::scanner::ui
