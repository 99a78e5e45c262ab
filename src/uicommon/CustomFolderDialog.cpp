/*
 * Builds the modal folder dialog and connects its buttons to a CustomFolderDialogModel, which
 * holds the folder rows and decides what each action does. The list view reads the model's entries
 * through a RowsTableModel, so rows the model adds or removes show up without this class touching
 * the view. The dialog itself keeps only the delete button's enabled state in step, by calling
 * render() after each action. A picked folder passes through the toWindows callback before it
 * reaches the model, and start() closes the dialog only once the model has saved the lists.
 */
#include "uicommon/CustomFolderDialog.h"

#include "uicommon/RowsTableModel.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace veskar::ui {

CustomFolderDialog::CustomFolderDialog(
    CustomFolderDialogModel& model, const CustomFolderDialogLook& look,
    std::function<std::optional<std::string>(const QString&)> toWindows,
    std::function<void()> startAction, QWidget* parent)
    : QDialog(parent), m_model(model), m_toWindows(std::move(toWindows)),
      m_startAction(std::move(startAction)), m_pickerTitle(look.pickerTitle) {
    setObjectName("TForm2");
    setWindowTitle(look.caption);
    setFixedSize(look.size);
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(QString::fromUtf8("扫描目录:"));
    label->setObjectName("Label1");
    layout->addWidget(label);
    m_list = new QListView;
    m_list->setObjectName("CheckListBox1");
    // The table model is parented to the list view, so it is deleted with it; its one column has
    // an empty caption and shows each entry's path.
    m_list->setModel(
        new RowsTableModel<FolderEntry>(m_model.entries(), {{"", &FolderEntry::path}}, m_list));
    layout->addWidget(m_list, 1);
    // A click can change what the model allows, so the delete button is read back from the model
    // straight away.
    connect(m_list, &QListView::clicked, this, [this] {
        m_model.listClicked();
        m_delete->setEnabled(m_model.deleteEnabled());
    });
    auto* buttons = new QHBoxLayout;
    auto* add = new QPushButton(QString::fromUtf8("添加目录.."));
    add->setObjectName("Button1");
    m_delete = new QPushButton(QString::fromUtf8("删除选择"));
    m_delete->setObjectName("Button2");
    auto* startButton = new QPushButton(QString::fromUtf8("开始扫描"));
    startButton->setObjectName(look.startButtonName);
    for (QPushButton* b : {add, m_delete, startButton})
        buttons->addWidget(b);
    layout->addLayout(buttons);
    connect(add, &QPushButton::clicked, this, [this] {
        // The picker starts at the desktop.
        QString picked = QFileDialog::getExistingDirectory(
            this, m_pickerTitle, QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
        if (picked.isEmpty()) return;
        // A folder with no Windows form is not added; it goes to folderOnNoDrive by its native
        // path instead.
        if (auto windows = m_toWindows(picked))
            m_model.addFolder(*windows);
        else
            m_model.folderOnNoDrive(picked.toStdString());
        render();
    });
    connect(m_delete, &QPushButton::clicked, this, [this] {
        QModelIndex current = m_list->currentIndex();
        // Only a row that is both current and selected is passed on; otherwise the model gets
        // nullopt and decides what deleting nothing selected means.
        m_model.deleteSelected(
            current.isValid() && m_list->selectionModel()->isSelected(current)
                ? std::optional<std::size_t>(static_cast<std::size_t>(current.row()))
                : std::nullopt);
        render();
    });
    connect(startButton, &QPushButton::clicked, this, &CustomFolderDialog::start);
}

void CustomFolderDialog::load() {
    m_model.loadFolders();
    render();
}

void CustomFolderDialog::render() {
    m_delete->setEnabled(m_model.deleteEnabled());
}

void CustomFolderDialog::start() {
    if (!m_model.saveForStart()) return; // told the user; the dialog stays open
    // The start action runs only after saveForStart succeeds, so it sees the written lists;
    // accept() closes the dialog last.
    m_startAction();
    accept();
}

} // namespace veskar::ui
