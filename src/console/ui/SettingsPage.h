#pragma once

#include "console/SettingsModel.h"

#include <QWidget>

#include <map>

class QCheckBox;
class QComboBox;

namespace veskar::console::ui {

// The "综合设置" tab's left side: the two groups of options and the two buttons.
class SettingsPage : public QWidget {
public:
    explicit SettingsPage(SettingsModel& model, QWidget* parent = nullptr);
    void render();

private:
    SettingsModel& m_model;
    std::map<Option, QCheckBox*> m_boxes;
    QCheckBox* m_deep = nullptr;
    QCheckBox* m_dual = nullptr;
    QComboBox* m_period = nullptr;
};

} // namespace veskar::console::ui
