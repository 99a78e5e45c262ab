#include "uicommon/CrossThreadDialogs.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>

namespace veskar::ui {

namespace {

template <typename Call> void onContextThread(QObject* context, Call&& call) {
    if (QThread::currentThread() == context->thread())
        call();
    else
        QMetaObject::invokeMethod(context, std::forward<Call>(call), Qt::BlockingQueuedConnection);
}

} // namespace

void CrossThreadDialogs::showMessage(const std::string& title, const std::string& text,
                                     platform::DialogIcon icon) {
    onContextThread(m_context, [&] { m_dialogs.showMessage(title, text, icon); });
}

bool CrossThreadDialogs::askYesNo(const std::string& title, const std::string& text,
                                  platform::DialogIcon icon) {
    bool answer = false;
    onContextThread(m_context, [&] { answer = m_dialogs.askYesNo(title, text, icon); });
    return answer;
}

} // namespace veskar::ui
