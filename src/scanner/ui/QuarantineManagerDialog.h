#pragma once

#include "scanner/QuarantineManagerModel.h"

#include <QDialog>

class QCheckBox;
class QTreeWidget;

namespace veskar::scanner::ui {

// The quarantine manager "TForm3": the index's records with restore and delete.
class QuarantineManagerDialog : public QDialog {
public:
    explicit QuarantineManagerDialog(QuarantineManagerModel& model, QWidget* parent = nullptr);
    void render();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QuarantineManagerModel& m_model;
    QTreeWidget* m_list = nullptr;
    QCheckBox* m_selectAll = nullptr;
};

} // namespace veskar::scanner::ui
