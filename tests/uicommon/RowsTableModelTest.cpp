#include "uicommon/RowsTableModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

using namespace veskar;

namespace {

struct Ticked {
    std::string path;
    bool checked = true;
};

struct Plain {
    std::string text;
};

} // namespace

// A range of rows arrives or goes as one insertion or removal, a change of every tick as one
// change; the model may outlive its rows (a window's views go after its logic) and then shows
// none.
TEST(RowsTableModel, RangesAreOneChangeAndTheModelOutlivesItsRows) {
    auto rows = std::make_unique<ObservedRows<Ticked>>();
    ui::RowsTableModel<Ticked> model(*rows, {{"路径", &Ticked::path}});
    QAbstractItemModelTester check(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    rows->append(std::vector<Ticked>{{"a"}, {"b"}, {"c"}, {"d"}});
    rows->append(std::vector<Ticked>{}); // nothing: no notification
    ASSERT_EQ(inserted.size(), 1);
    EXPECT_EQ(inserted[0][1].toInt(), 0);
    EXPECT_EQ(inserted[0][2].toInt(), 3);
    rows->setAllChecked(false);
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(model.index(3, 0).data(Qt::CheckStateRole), Qt::Unchecked);
    rows->eraseRange(1, 10); // as far as there are rows
    ASSERT_EQ(removed.size(), 1);
    EXPECT_EQ(removed[0][2].toInt(), 3);
    EXPECT_EQ(model.index(0, 0).data().toString(), "a");
    rows->assign(std::vector<Ticked>{{"x"}, {"y"}});
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(),
              QString::fromUtf8("路径"));

    rows.reset();
    EXPECT_EQ(model.rowCount(), 0);

    ObservedRows<Plain> plain; // rows without a tick show none
    ui::RowsTableModel<Plain> plainModel(plain, {{"升级项目", &Plain::text}});
    plain.append(Plain{"row"});
    EXPECT_FALSE(plainModel.index(0, 0).data(Qt::CheckStateRole).isValid());
    EXPECT_FALSE(plainModel.flags(plainModel.index(0, 0)) & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(plainModel.setData(plainModel.index(0, 0), Qt::Checked, Qt::CheckStateRole));
}

// A column may be a text made from the row (a caption for a state) beside the row's fields;
// a change of the row shows in it as a change, not a reset.
TEST(RowsTableModel, AColumnMadeFromTheRowFollowsItsChanges) {
    ObservedRows<Ticked> rows;
    ui::RowsTableModel<Ticked> model(
        rows, {{"路径", &Ticked::path}, {"状态", [](const Ticked& row) {
                                             return std::string(row.checked ? "选中" : "未选");
                                         }}});
    QAbstractItemModelTester check(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    model.toolTips = true;
    rows.append(std::vector<Ticked>{{"a"}, {"b"}});
    EXPECT_EQ(model.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(),
              QString::fromUtf8("状态"));
    EXPECT_EQ(model.index(1, 1).data().toString(), QString::fromUtf8("选中"));

    rows.setChecked(1, false);
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0][1].value<QModelIndex>(), model.index(1, 1));
    EXPECT_EQ(model.index(1, 1).data().toString(), QString::fromUtf8("未选"));
    EXPECT_EQ(model.index(1, 1).data(Qt::ToolTipRole).toString(), QString::fromUtf8("未选"));
    EXPECT_EQ(model.index(0, 1).data().toString(), QString::fromUtf8("选中"));
    EXPECT_EQ(reset.size(), 0);
}
