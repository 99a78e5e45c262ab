#pragma once

#include "common/InstanceSlot.h"

#include <QObject>

#include <functional>
#include <memory>
#include <string>

class QLocalServer;

namespace veskar::ui {

// The single-instance guard of a program: the first start holds the slot and listens; a later
// start asks it to restore and raise its window, then ends.
class SingleInstance : public QObject {
public:
    explicit SingleInstance(const std::string& slotName);
    ~SingleInstance() override;

    // True when another instance runs; it has then been asked to show itself.
    bool anotherInstanceRuns();
    // Called in the first instance when a later start asks for its window.
    void onRaiseRequest(std::function<void()> raise);

private:
    std::string m_name;
    InstanceSlot m_slot;
    QLocalServer* m_server = nullptr;
    std::function<void()> m_raise;
};

} // namespace veskar::ui
