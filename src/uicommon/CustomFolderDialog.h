#pragma once

#include "common/CustomFolderDialogModel.h"

#include <QDialog>

#include <functional>
#include <optional>
#include <string>

class QListView;
class QPushButton;

namespace veskar::ui {

// How each program shows the custom scan folder dialog.
struct CustomFolderDialogLook {
    QString caption;
    QSize size;
    QString pickerTitle;
    const char* startButtonName; // "Button3" in the scanner, "Button4" in the console
};

// The custom scan folder dialog: a ticked folder list, add, delete and start.
class CustomFolderDialog : public QDialog {
public:
    // `toWindows` turns a picked native folder into its Windows form (nothing when it is on
    // no drive); `startAction` runs after the lists are written.
    CustomFolderDialog(CustomFolderDialogModel& model, const CustomFolderDialogLook& look,
                       std::function<std::optional<std::string>(const QString&)> toWindows,
                       std::function<void()> startAction, QWidget* parent = nullptr);

    // Fills the list (called once, at program start).
    void load();
    // The buttons as the model has them (the list follows its rows by itself).
    void render();

private:
    void start();

    CustomFolderDialogModel& m_model;
    std::function<std::optional<std::string>(const QString&)> m_toWindows;
    std::function<void()> m_startAction;
    QString m_pickerTitle;
    QListView* m_list = nullptr;
    QPushButton* m_delete = nullptr;
};

} // namespace veskar::ui
