#pragma once

#include "platform/Dialogs.h"

class QObject;

namespace veskar::ui {

// Lets a job's thread show messages and ask questions: each call is carried to the thread
// of `context` (the window's) and waits there for the answer. Calls made on that thread go
// straight through.
class CrossThreadDialogs : public platform::Dialogs {
public:
    CrossThreadDialogs(platform::Dialogs& dialogs, QObject* context)
        : m_dialogs(dialogs), m_context(context) {}
    void showMessage(const std::string& title, const std::string& text,
                     platform::DialogIcon icon) override;
    bool askYesNo(const std::string& title, const std::string& text,
                  platform::DialogIcon icon) override;

private:
    platform::Dialogs& m_dialogs;
    QObject* m_context;
};

} // namespace veskar::ui
