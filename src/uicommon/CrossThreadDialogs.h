#pragma once

#include "platform/Dialogs.h"

#include <memory>

class QObject;

namespace veskar::ui {

// Lets a job's thread show messages and ask questions: each call is carried to the thread
// of `context` (the window's) and waits there for the answer. Calls made on that thread go
// straight through.
//
// close() (on the window's thread, before the jobs are joined as the program ends) lets go of
// a job that waits for a dialog and answers every later call at once: a message is not shown
// and a question is answered "no". Without it, a job that asks while the window's thread
// waits for that job to end would wait for ever.
class CrossThreadDialogs : public platform::Dialogs {
public:
    CrossThreadDialogs(platform::Dialogs& dialogs, QObject* context);
    ~CrossThreadDialogs() override;
    void showMessage(const std::string& title, const std::string& text,
                     platform::DialogIcon icon) override;
    bool askYesNo(const std::string& title, const std::string& text,
                  platform::DialogIcon icon) override;
    void close();

    struct State;

private:
    platform::Dialogs& m_dialogs;
    QObject* m_context;
    std::shared_ptr<State> m_state;
};

} // namespace veskar::ui
