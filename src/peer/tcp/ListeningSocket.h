#pragma once

#include <QObject>
#include <QString>

class QSocketNotifier;

namespace pellow {

class StreamSocket;

// A TCP listening socket on every address, driven by the event loop.
class ListeningSocket : public QObject {
    Q_OBJECT
public:
    explicit ListeningSocket(QObject *parent = nullptr);
    ~ListeningSocket() override;

    // Listens on a port the system chooses: one IPv6 socket that takes IPv4
    // peers too, or IPv4 alone where IPv6 is unavailable. False when that
    // failed (errorString() says why).
    bool listen();
    quint16 port() const { return port_; }

    // Accepts the next waiting connection; null when none is waiting or
    // accepting failed (then acceptError() has been emitted).
    StreamSocket *nextPendingConnection();

    QString errorString() const { return errorString_; }

Q_SIGNALS:
    void newConnection();
    void acceptError();

private:
    bool listenOn(int family);

    int descriptor_ = -1;
    quint16 port_ = 0;
    QSocketNotifier *notifier_ = nullptr;
    QString errorString_;
};

} // namespace pellow
