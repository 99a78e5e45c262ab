/*
 * Drives a CustomFolderDialog over a CustomFolderDialogModel loaded from a temporary path1.ls,
 * checking through the dialog's list view that ticks, selection, removal and the start button act
 * on the model's rows and on the saved file.
 */
#include "uicommon/CustomFolderDialog.h"

#include "ScriptedDialogs.h"
#include "TempDir.h"

#include <QAbstractItemModelTester>
#include <QItemSelectionModel>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace veskar;

// The folder list is a view of the dialog logic's rows: a tick set in the view is what the
// scan gets, the selected folder is the one deleted, and a folder added keeps the selection.
TEST(CustomFolderDialog, TheListTicksDeletesAndKeepsItsSelection) {
    test::TempDir folder;
    folder.write("path1.ls", "C:\\one\r\nD:\\two\r\nE:\\three\r\n");
    test::ScriptedDialogs dialogs;
    CustomFolderDialogModel model(folder.path(), dialogs);
    bool started = false;
    // The folder chooser returns no folder; the start callback only records that it ran.
    ui::CustomFolderDialog dialog(
        model, {"t", QSize(332, 261), "pick", "Button3"},
        [](const QString&) { return std::optional<std::string>(); }, [&] { started = true; });
    auto* list = dialog.findChild<QListView*>("CheckListBox1");
    ASSERT_TRUE(list);
    // Any break of the model contract during the edits below aborts the test.
    QAbstractItemModelTester check(list->model(),
                                   QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Edits must arrive as row changes, never as a reset.
    QSignalSpy reset(list->model(), &QAbstractItemModel::modelReset);
    dialog.load();
    ASSERT_EQ(list->model()->rowCount(), 3);
    auto* remove = dialog.findChild<QPushButton*>("Button2");
    EXPECT_FALSE(remove->isEnabled());

    list->model()->setData(list->model()->index(0, 0), Qt::Unchecked, Qt::CheckStateRole);
    EXPECT_FALSE(model.entries()[0].checked);
    list->setCurrentIndex(list->model()->index(2, 0));
    // Adding a fourth folder must keep row 2, E:\three, current.
    model.addFolder("F:\\four");
    EXPECT_EQ(list->currentIndex().data().toString(), "E:\\three");
    list->setCurrentIndex(list->model()->index(1, 0));
    remove->setEnabled(true);
    QTest::mouseClick(remove, Qt::LeftButton);
    // Removing row 1, D:\two, leaves C:\one, E:\three and F:\four.
    ASSERT_EQ(model.entries().size(), 3u);
    EXPECT_EQ(model.entries()[1].path, "E:\\three");
    EXPECT_EQ(reset.size(), 0);

    QTest::mouseClick(dialog.findChild<QPushButton*>("Button3"), Qt::LeftButton);
    EXPECT_TRUE(started);
    // Only ticked rows are written: C:\one was unticked above, D:\two removed.
    EXPECT_EQ(test::readAll(folder / "path1.ls"), "E:\\three\r\nF:\\four\r\n");
    EXPECT_TRUE(dialogs.shown.empty());
}
