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
    // The last accept failed for want of descriptors or memory: it is worth
    // trying again a little later.
    bool isOutOfResources() const { return outOfResources_; }

    // Stops or restarts announcing waiting connections.
    void setAccepting(bool accepting);
    // Announces a connection only once data has arrived on it, or after
    // about `seconds` without any: it is then read in the same step.
    void deferAcceptUntilData(int seconds);

    // Out of descriptors: accepts one waiting connection on the descriptor
    // held in reserve, so that it can be answered or turned away at once.
    // Null when none waits or no reserve is held; restoreReserve() takes a
    // descriptor for the reserve again once one is free.
    StreamSocket *acceptIntoReserve();
    bool restoreReserve();

    QString errorString() const { return errorString_; }

Q_SIGNALS:
    void newConnection();
    void acceptError();

private:
    bool listenOn(int family);
    StreamSocket *acceptOne();

    int descriptor_ = -1;
    quint16 port_ = 0;
    QSocketNotifier *notifier_ = nullptr;
    QString errorString_;
    bool outOfResources_ = false;
    int reserve_ = -1;
};

} // namespace pellow
