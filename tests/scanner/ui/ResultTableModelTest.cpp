#include "scanner/ListedPaths.h"
#include "scanner/ui/ResultTableModels.h"

#include <QAbstractItemModelTester>
#include <QItemSelectionModel>

#include <gtest/gtest.h>

using namespace veskar;
using scanner::ResultView;

TEST(ResultTableModel, RowsArriveAsInsertionsAndTheSelectionSurvives) {
    scanner::ListedPaths listed;
    scanner::ResultRows rows(listed);
    scanner::ui::ResultTableModel detections(rows, ResultView::Detections);
    scanner::ui::ResultTableModel suspicious(rows, ResultView::Suspicious);
    // Aborts the test program on any inconsistency between notifications and contents.
    QAbstractItemModelTester checkDetections(&detections,
                                             QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester checkSuspicious(&suspicious,
                                             QAbstractItemModelTester::FailureReportingMode::Fatal);
    int resets = 0;
    QObject::connect(&detections, &QAbstractItemModel::modelReset, [&] { ++resets; });

    rows.addDetection({"Trojan.A", "C:\\a.exe", {}});
    rows.addDetection({"Trojan.B", "C:\\b.exe", {}});
    rows.addSuspicious("C:\\s.exe");
    QItemSelectionModel selection(&detections);
    selection.select(detections.index(1, 0),
                     QItemSelectionModel::Select | QItemSelectionModel::Rows);

    // A scan goes on: more rows arrive, statuses change; the selected row stays selected.
    for (int i = 0; i < 5; ++i)
        rows.addDetection({"Trojan.C", "C:\\c" + std::to_string(i) + ".exe", {}});
    rows.detections()[1].status = scanner::RowStatus::Removed;
    rows.touch();
    ASSERT_EQ(selection.selectedRows().size(), 1);
    EXPECT_EQ(selection.selectedRows()[0].row(), 1);
    EXPECT_EQ(detections.index(1, 2).data().toString(), QString::fromUtf8("已经清除"));

    // Removing a row above the selection moves the selection with its row.
    rows.removeDetection(0);
    ASSERT_EQ(selection.selectedRows().size(), 1);
    EXPECT_EQ(selection.selectedRows()[0].row(), 0);
    EXPECT_EQ(detections.index(0, 1).data().toString(), "C:\\b.exe");

    rows.clearSuspicious();
    EXPECT_EQ(suspicious.rowCount(), 0);
    rows.clearDetections();
    EXPECT_EQ(detections.rowCount(), 0);
    EXPECT_EQ(resets, 0);
    EXPECT_FALSE(listed.contains(scanner::ListedPaths::View::Detections, "C:\\b.exe"));
}
