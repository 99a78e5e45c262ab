#pragma once

#include "scanner/QuarantineManagerModel.h"

#include <QDialog>

class QCheckBox;
class QPushButton;
class QTreeView;

namespace veskar::scanner::ui {

// The quarantine manager: the index's records with restore and delete.
class QuarantineManagerDialog : public QDialog {
public:
    explicit QuarantineManagerDialog(QuarantineManagerModel& model, QWidget* parent = nullptr);
    void render();
    // Shows what a finished restore or delete did and enables the buttons again.
    void finishJob();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QuarantineManagerModel& m_model;
    QTreeView* m_list = nullptr;
    QCheckBox* m_selectAll = nullptr;
    QPushButton* m_restore = nullptr;
    QPushButton* m_delete = nullptr;
};

} // namespace veskar::scanner::ui
