#include "ScanFixture.h"
#include "ScriptedDialogs.h"
#include "common/ListCipher.h"
#include "common/ListSeeds.h"
#include "scanner/ListedPaths.h"
#include "scanner/QuarantineStore.h"
#include "scanner/ui/QuarantineManagerDialog.h"
#include "scanner/ui/ResultTableModels.h"

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QItemSelectionModel>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

using namespace veskar;
namespace fs = std::filesystem;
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

// The quarantine manager's list is a view over the manager's rows: loading, ticking and
// deleting are the model's insertions, changes and removals, so a selected record stays
// selected (on its own row) when a record above it is deleted.
TEST(QuarantineManagerList, DeletedRecordsGoWithoutLosingTheSelection) {
    test::ScanFixture f;
    std::vector<std::string> index;
    for (const char* name : {"a", "b", "c"}) {
        std::string copy = std::string("C:\\q\\") + name + ".exe.Veskar";
        f.file(copy, "quarantined");
        index.push_back(EncodeLine(std::string("C:\\") + name + ".exe;2026-12-13;木马(T);" + copy,
                                   QuarantineSeed));
    }
    ASSERT_TRUE(scanner::writeQuarantineIndex(f.programFolder(), index));
    test::ScriptedDialogs dialogs;
    platform::DriveMap drives = f.drives();
    scanner::QuarantineManagerModel manager(f.programFolder(), drives, dialogs);
    scanner::ui::QuarantineManagerDialog dialog(manager);
    auto* view = dialog.findChild<QTreeView*>("ListView_Quarantine");
    ASSERT_TRUE(view);
    QAbstractItemModel* rows = view->model();
    QAbstractItemModelTester check(rows, QAbstractItemModelTester::FailureReportingMode::Fatal);
    int resets = 0;
    QObject::connect(rows, &QAbstractItemModel::modelReset, [&] { ++resets; });

    dialog.show(); // loads the index
    ASSERT_EQ(rows->rowCount(), 3);
    EXPECT_EQ(rows->headerData(2, Qt::Horizontal).toString(), QString::fromUtf8("隔离时间"));
    EXPECT_EQ(rows->index(1, 1).data().toString(), QString::fromUtf8("木马(T)"));
    view->selectionModel()->select(rows->index(2, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);

    // A tick set in the view is the manager's; "全选" shows on every row.
    EXPECT_TRUE(rows->setData(rows->index(0, 0), Qt::Checked, Qt::CheckStateRole));
    EXPECT_TRUE(manager.rows()[0].checked);
    EXPECT_FALSE(manager.rows()[1].checked);
    manager.deleteTicked();
    manager.waitForJob();
    EXPECT_FALSE(fs::exists(f.nativeOf("C:\\q\\a.exe.Veskar")));
    ASSERT_EQ(rows->rowCount(), 2);
    ASSERT_EQ(view->selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(view->selectionModel()->selectedRows()[0].row(), 1);
    EXPECT_EQ(rows->index(1, 0).data().toString(), "C:\\c.exe");

    QTest::mouseClick(dialog.findChild<QCheckBox*>("CheckBox1"), Qt::LeftButton);
    for (int r = 0; r < rows->rowCount(); ++r)
        EXPECT_EQ(rows->index(r, 0).data(Qt::CheckStateRole), Qt::Checked) << r;
    dialog.hide();
    dialog.show(); // every showing reads the index again, all unticked
    ASSERT_EQ(rows->rowCount(), 2);
    EXPECT_EQ(rows->index(0, 0).data(Qt::CheckStateRole), Qt::Unchecked);
    EXPECT_EQ(resets, 0);
    EXPECT_TRUE(dialogs.shown.empty());
}
