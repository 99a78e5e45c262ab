/*
 * Keeps one running instance per slot name: the InstanceSlot decides whether another instance
 * runs, and a local socket named from the slot carries the raise request to it.
 */
#include "uicommon/SingleInstance.h"

#include <QLocalServer>
#include <QLocalSocket>

namespace veskar::ui {

SingleInstance::SingleInstance(const std::string& slotName) : m_name(slotName), m_slot(slotName) {}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::anotherInstanceRuns() {
    QString channel = QString::fromStdString(InstanceSlot::channelName(m_name));
    // A later start writes one line to the first instance and reports true even when no connection
    // is made within two seconds.
    if (m_slot.claimOrFindRunning()) {
        QLocalSocket socket;
        socket.connectToServer(channel);
        if (socket.waitForConnected(2000)) {
            socket.write("raise\n");
            socket.waitForBytesWritten(2000);
            socket.disconnectFromServer();
        }
        return true;
    }
    m_server = new QLocalServer(this);
    // The stale server name is removed before listening, so listen does not fail on it.
    QLocalServer::removeServer(channel); // left behind by an instance that ended abruptly
    m_server->listen(channel);
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            // Every connection triggers m_raise, whatever it sends; each socket deletes itself
            // once disconnected.
            if (m_raise) m_raise();
        }
    });
    return false;
}

void SingleInstance::onRaiseRequest(std::function<void()> raise) {
    m_raise = std::move(raise);
}

} // namespace veskar::ui
