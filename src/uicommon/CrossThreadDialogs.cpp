#include "uicommon/CrossThreadDialogs.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <condition_variable>
#include <functional>
#include <mutex>

namespace veskar::ui {

// Shared with the calls posted to the window's thread, which may run after the job that
// posted them has been let go.
struct CrossThreadDialogs::State {
    std::mutex lock;
    std::condition_variable answered;
    bool closed = false;
};

namespace {

// One posted call: its dialog, whether it has been shown and the answer.
struct Call {
    std::function<bool()> dialog;
    bool done = false;
    bool answer = false;
};

// Runs `dialog` on the context's thread and waits for it; false when the dialogs are closed
// before it could run.
bool onContextThread(QObject* context, const std::shared_ptr<CrossThreadDialogs::State>& shared,
                     std::function<bool()> dialog) {
    CrossThreadDialogs::State& state = *shared;
    if (QThread::currentThread() == context->thread()) {
        if (std::lock_guard guard(state.lock); state.closed) return false;
        return dialog();
    }
    auto call = std::make_shared<Call>(Call{std::move(dialog)});
    {
        std::lock_guard guard(state.lock);
        if (state.closed) return false;
    }
    QMetaObject::invokeMethod(
        context,
        [shared, call] {
            if (std::lock_guard guard(shared->lock); shared->closed) return;
            bool answer = call->dialog();
            std::lock_guard guard(shared->lock);
            call->answer = answer;
            call->done = true;
            shared->answered.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock guard(state.lock);
    state.answered.wait(guard, [&] { return call->done || state.closed; });
    return call->done && call->answer;
}

} // namespace

CrossThreadDialogs::CrossThreadDialogs(platform::Dialogs& dialogs, QObject* context)
    : m_dialogs(dialogs), m_context(context), m_state(std::make_shared<State>()) {}

CrossThreadDialogs::~CrossThreadDialogs() {
    close();
}

void CrossThreadDialogs::close() {
    std::lock_guard guard(m_state->lock);
    m_state->closed = true;
    m_state->answered.notify_all();
}

// After close() the message is dropped: the program is ending and has no window to show it in.
void CrossThreadDialogs::showMessage(const std::string& title, const std::string& text,
                                     platform::DialogIcon icon) {
    onContextThread(m_context, m_state, [this, title, text, icon] {
        m_dialogs.showMessage(title, text, icon);
        return true;
    });
}

bool CrossThreadDialogs::askYesNo(const std::string& title, const std::string& text,
                                  platform::DialogIcon icon) {
    return onContextThread(m_context, m_state, [this, title, text, icon] {
        return m_dialogs.askYesNo(title, text, icon);
    });
}

} // namespace veskar::ui
