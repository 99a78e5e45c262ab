/*
 * Declares the Qt message-box implementation of platform::Dialogs, with one owner window for all
 * its boxes.
 */
#pragma once

#include "platform/Dialogs.h"

class QWidget;

namespace veskar::ui {

// Message boxes owned by the program's main window.
class QtDialogs : public platform::Dialogs {
public:
    void setOwner(QWidget* owner) { m_owner = owner; }
    void showMessage(const std::string& title, const std::string& text,
                     platform::DialogIcon icon) override;
    bool askYesNo(const std::string& title, const std::string& text,
                  platform::DialogIcon icon) override;
    bool askOkCancel(const std::string& title, const std::string& text,
                     platform::DialogIcon icon) override;

private:
    // Null until setOwner is called, and boxes shown before then have no parent window.
    QWidget* m_owner = nullptr;
};

} // namespace veskar::ui
