#pragma once

#include <QByteArray>
#include <QObject>
#include <QSocketNotifier>

#include <memory>

namespace pellow::bluez {

// Our end of a notification socket handed to bluetoothd by AcquireNotify:
// each packet written is one notification. Writes never block; a full
// socket is reported, and writable() follows once there is room.
class BluezNotifySocket : public QObject {
    Q_OBJECT
public:
    enum class Sent { sent, full, closed };

    // A connected pair; remoteFd receives the end for bluetoothd, which the
    // caller closes once it has been passed on. Nothing when the system has no sockets left.
    static std::unique_ptr<BluezNotifySocket> create(int &remoteFd, QObject *parent = nullptr);
    ~BluezNotifySocket() override;

    // A socket found broken here is closed without closed(): the caller drops it.
    Sent send(const QByteArray &packet);

Q_SIGNALS:
    // Room again after a full send.
    void writable();
    // bluetoothd closed its end: nobody listens through this socket any more.
    // Drop the socket later (deleteLater), not from the slot.
    void closed();

private:
    BluezNotifySocket(int fd, QObject *parent);
    void close();

    int fd_;
    QSocketNotifier readable_;
    QSocketNotifier room_;
};

} // namespace pellow::bluez
