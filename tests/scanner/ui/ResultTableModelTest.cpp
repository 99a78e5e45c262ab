/*
 * Tests the Qt models over the scanner's result rows and over the quarantine manager's rows. Every
 * change to the rows must reach the views as fine-grained row insertions, changes and removals,
 * never as a model reset, so that a selection follows its row. QAbstractItemModelTester in fatal
 * mode aborts the test program on any mismatch between what a model signals and what it holds. The
 * ResultRows test checks that ListedPaths follows each way rows can be added or removed.
 */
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
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>

using namespace veskar;
namespace fs = std::filesystem;
using scanner::ResultView;

TEST(ResultTableModel, RowsArriveAsInsertionsAndTheSelectionSurvives) {
    scanner::ListedPaths listed;
    scanner::ResultRows rows(listed);
    QObject owner;
    // Both models have owner as their parent and are deleted with it.
    auto* detections = scanner::ui::newDetectionModel(rows, &owner);
    auto* suspicious = scanner::ui::newSuspiciousModel(rows, &owner);
    // Aborts the test program on any inconsistency between notifications and contents.
    QAbstractItemModelTester checkDetections(detections,
                                             QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester checkSuspicious(suspicious,
                                             QAbstractItemModelTester::FailureReportingMode::Fatal);
    int resets = 0;
    // resets is expected to stay at zero through every change, clear included.
    QObject::connect(detections, &QAbstractItemModel::modelReset, [&] { ++resets; });
    ASSERT_EQ(detections->columnCount(), 3);
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(detections->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(),
                  QString::fromUtf8(std::array{"木马名称", "路径", "状态"}[c]));
    EXPECT_EQ(suspicious->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(),
              QString::fromUtf8("路径"));

    rows.addDetection({"Trojan.A", "C:\\a.exe", {}});
    rows.addDetection({"Trojan.B", "C:\\b.exe", {}});
    rows.addSuspicious("C:\\s.exe");
    // A new detection shows its initial status caption.
    EXPECT_EQ(detections->index(1, 2).data().toString(), QString::fromUtf8("未处理"));
    // The tooltip shows the full path.
    EXPECT_EQ(detections->index(1, 1).data(Qt::ToolTipRole).toString(), "C:\\b.exe");
    EXPECT_EQ(suspicious->index(0, 0).data(Qt::ToolTipRole).toString(), "C:\\s.exe");
    QItemSelectionModel selection(detections);
    selection.select(detections->index(1, 0),
                     QItemSelectionModel::Select | QItemSelectionModel::Rows);

    // A tick set in the view is the row's.
    EXPECT_TRUE(suspicious->setData(suspicious->index(0, 0), Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_FALSE(rows.suspicious()[0].checked);

    // A scan goes on: more rows arrive, statuses change, each as a change of its own row;
    // the selected row stays selected.
    for (int i = 0; i < 5; ++i)
        rows.addDetection({"Trojan.C", "C:\\c" + std::to_string(i) + ".exe", {}});
    QSignalSpy changed(detections, &QAbstractItemModel::dataChanged);
    const std::pair<scanner::RowStatus, const char*> statuses[] = {
        {scanner::RowStatus::RemovalFailed, "清除失败"}, {scanner::RowStatus::Removed, "已经清除"}};
    for (const auto& entry : statuses) {
        const scanner::RowStatus status = entry.first; // a lambda takes no structured binding
        const char* caption = entry.second;
        changed.clear();
        // update on row 1 must emit exactly one dataChanged, for that row only, ending at the
        // status column.
        rows.detections().update(1, [&](scanner::DetectionRow& row) { row.status = status; });
        ASSERT_EQ(changed.size(), 1) << caption;
        auto topLeft = changed[0][0].value<QModelIndex>();
        auto bottomRight = changed[0][1].value<QModelIndex>();
        EXPECT_EQ(topLeft.row(), 1);
        EXPECT_EQ(bottomRight.row(), 1);
        EXPECT_EQ(bottomRight.column(), 2);
        EXPECT_EQ(detections->index(1, 2).data().toString(), QString::fromUtf8(caption));
    }
    // Status changes must not disturb the selection made before the five new rows arrived.
    ASSERT_EQ(selection.selectedRows().size(), 1);
    EXPECT_EQ(selection.selectedRows()[0].row(), 1);
    EXPECT_EQ(detections->index(1, 2).data().toString(), QString::fromUtf8("已经清除"));

    // Removing a row above the selection moves the selection with its row.
    rows.removeDetection(0);
    ASSERT_EQ(selection.selectedRows().size(), 1);
    EXPECT_EQ(selection.selectedRows()[0].row(), 0);
    EXPECT_EQ(detections->index(0, 1).data().toString(), "C:\\b.exe");

    rows.clearSuspicious();
    EXPECT_EQ(suspicious->rowCount(), 0);
    rows.clearDetections();
    EXPECT_EQ(detections->rowCount(), 0);
    // Clearing both lists is signalled as removals, not resets.
    EXPECT_EQ(resets, 0);
    // Once the rows are gone, the path is no longer listed for the detection view.
    EXPECT_FALSE(listed.contains(scanner::ListedPaths::View::Detections, "C:\\b.exe"));
}

// The workers' listed paths follow the rows whichever call adds or removes them: a path
// stays listed while a row of it is there (a file can be listed twice).
TEST(ResultRows, ListedPathsFollowEveryInsertionAndRemoval) {
    using View = scanner::ListedPaths::View;
    struct Case {
        const char* what;
        std::function<void(scanner::ResultRows&)> change;
        std::vector<const char*> listed; // of a.exe, b.exe, c.exe
    };
    const Case cases[] = {
        {"one of two rows of a file", [](auto& r) { r.removeDetection(0); }, {"a", "b", "c"}},
        {"both rows of a file",
         [](auto& r) {
             // Removing index 3 first keeps the first a at index 0, so both rows of a go.
             r.removeDetection(3);
             r.removeDetection(0);
         },
         {"b", "c"}},
        {"a range in the middle", [](auto& r) { r.detections().eraseRange(1, 2); }, {"a"}},
        {"all rows", [](auto& r) { r.clearDetections(); }, {}},
        {"all rows replaced",
         [](auto& r) {
             scanner::DetectionRow row;
             row.path = "C:\\c.exe";
             // assign replaces every row, so only c stays listed.
             r.detections().assign({row});
         },
         {"c"}},
    };
    for (const Case& c : cases) {
        scanner::ListedPaths listed;
        scanner::ResultRows rows(listed);
        // The starting rows are a, b, c, a at indexes 0 to 3, so a.exe has two rows.
        for (const char* name : {"a", "b", "c", "a"})
            rows.addDetection({"Trojan.A", std::string("C:\\") + name + ".exe", {}});
        rows.addSuspicious("C:\\b.exe");
        c.change(rows);
        for (const char* name : {"a", "b", "c"}) {
            bool expected = std::find_if(c.listed.begin(), c.listed.end(), [&](const char* n) {
                                return std::string_view(n) == name;
                            }) != c.listed.end();
            EXPECT_EQ(listed.contains(View::Detections, std::string("C:\\") + name + ".exe"),
                      expected)
                << c.what << ": " << name;
        }
        // Changes to detection rows never affect the separately listed suspicious path.
        EXPECT_TRUE(listed.contains(View::Suspicious, "C:\\b.exe")) << c.what;
    }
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
        // Each index line is the original path, a time, a category and the quarantined copy,
        // separated by ";" and encoded with QuarantineSeed.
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
    // The tester watches the view's own model, the one the dialog built over the manager's rows.
    QAbstractItemModelTester check(rows, QAbstractItemModelTester::FailureReportingMode::Fatal);
    int resets = 0;
    QObject::connect(rows, &QAbstractItemModel::modelReset, [&] { ++resets; });

    dialog.show(); // loads the index
    ASSERT_EQ(rows->rowCount(), 3);
    EXPECT_EQ(rows->headerData(2, Qt::Horizontal).toString(), QString::fromUtf8("隔离时间"));
    EXPECT_EQ(rows->index(1, 1).data().toString(), QString::fromUtf8("木马(T)"));
    // Selecting the last record (c.exe) lets the test watch it move up when a record above it
    // goes.
    view->selectionModel()->select(rows->index(2, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);

    // A tick set in the view is the manager's; "全选" shows on every row.
    EXPECT_TRUE(rows->setData(rows->index(0, 0), Qt::Checked, Qt::CheckStateRole));
    EXPECT_TRUE(manager.rows()[0].checked);
    EXPECT_FALSE(manager.rows()[1].checked);
    // The deletion runs as a job; waitForJob returns once it has finished and the rows have
    // changed.
    manager.deleteTicked();
    manager.waitForJob();
    EXPECT_FALSE(fs::exists(f.nativeOf("C:\\q\\a.exe.Veskar")));
    ASSERT_EQ(rows->rowCount(), 2);
    ASSERT_EQ(view->selectionModel()->selectedRows().size(), 1);
    // With a.exe's row removed, the selection is still on c.exe, now at row 1.
    EXPECT_EQ(view->selectionModel()->selectedRows()[0].row(), 1);
    EXPECT_EQ(rows->index(1, 0).data().toString(), "C:\\c.exe");

    // Clicking CheckBox1 ticks every row, and each row's tick state must show it.
    QTest::mouseClick(dialog.findChild<QCheckBox*>("CheckBox1"), Qt::LeftButton);
    for (int r = 0; r < rows->rowCount(); ++r)
        EXPECT_EQ(rows->index(r, 0).data(Qt::CheckStateRole), Qt::Checked) << r;
    dialog.hide();
    dialog.show(); // every showing reads the index again, all unticked
    ASSERT_EQ(rows->rowCount(), 2);
    EXPECT_EQ(rows->index(0, 0).data(Qt::CheckStateRole), Qt::Unchecked);
    // Reloading on each show, like deleting, goes through row changes, not resets.
    EXPECT_EQ(resets, 0);
    // The scripted dialogs were never asked to show anything: neither deleting nor reloading
    // prompted.
    EXPECT_TRUE(dialogs.shown.empty());
}
