#pragma once

#include "scanner/ResultRows.h"
#include "uicommon/RowsTableModel.h"

#include <string_view>

namespace veskar::scanner::ui {

// The caption of a detection's status in the "状态" column.
std::string_view statusCaption(RowStatus status);

using DetectionTableModel = veskar::ui::RowsTableModel<DetectionRow>;
using SuspiciousTableModel = veskar::ui::RowsTableModel<SuspiciousRow>;

// The models of the two result views over the rows: the results ("木马名称", "路径", "状态")
// and the suspicious files ("路径"), each row with its tick in the first column and each
// cell's text also as its tooltip.
DetectionTableModel* newDetectionModel(ResultRows& rows, QObject* parent);
SuspiciousTableModel* newSuspiciousModel(ResultRows& rows, QObject* parent);

} // namespace veskar::scanner::ui
