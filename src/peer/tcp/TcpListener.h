#pragma once

#include "peer/tcp/IncomingConnection.h"

#include <QObject>

#include <optional>

namespace pellow {

class Clock;
class ListeningSocket;

// Accepts peer requests on a port the system chooses, over IPv4 and IPv6.
class TcpListener : public QObject {
    Q_OBJECT
public:
    TcpListener(Clock &clock, IncomingConnection::MessageHandler handler, QObject *parent = nullptr);
    ~TcpListener() override;

    // Starts listening; the bound port, or nothing when that failed (logged).
    std::optional<quint16> start();
    // Stops accepting; open connections are closed.
    void stop();

private:
    void acceptPending();

    Clock &clock_;
    IncomingConnection::MessageHandler handler_;
    ListeningSocket *server_ = nullptr;
};

} // namespace pellow
