#pragma once

#include <QMetaObject>
#include <QObject>

#include <functional>

namespace veskar::ui {

// A callback that a job's thread may call: it carries `call` over to the thread of `context`
// (the window's) and runs it there once the event loop gets to it.
inline std::function<void()> onThreadOf(QObject* context, std::function<void()> call) {
    return [context, call = std::move(call)] {
        QMetaObject::invokeMethod(context, call, Qt::QueuedConnection);
    };
}

} // namespace veskar::ui
