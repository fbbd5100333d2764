/*
 * Accepts TCP connections on a port the system picks and wraps each socket in an
 * IncomingConnection that shares one message handler. start() returns the chosen port, and stop()
 * ends the server together with the connections it owns.
 */
#include "TcpListener.h"

#include "core/Log.h"

#include <QTcpServer>
#include <QTcpSocket>

namespace pellow {

TcpListener::TcpListener(Clock &clock, IncomingConnection::MessageHandler handler, QObject *parent)
    : QObject(parent), clock_(clock), handler_(std::move(handler))
{
}

TcpListener::~TcpListener()
{
    stop();
}

// Starting again is a restart: stop() clears the earlier server first, so after a failed listen
// server_ is null and nothing runs.
std::optional<quint16> TcpListener::start()
{
    stop();
    auto *server = new QTcpServer(this);
    // Any (not AnyIPv4) gives a dual-stack socket: IPv6 and IPv4 peers alike.
    if (!server->listen(QHostAddress::Any, 0)) {
        log::error(log::NetworkService, "Failed to create listener: %@", server->errorString());
        delete server;
        return std::nullopt;
    }
    server_ = server;
    connect(server_, &QTcpServer::newConnection, this, &TcpListener::acceptPending);
    connect(server_, &QTcpServer::acceptError, this, [this](QAbstractSocket::SocketError) {
        log::error(log::NetworkService, "Listener error: %@", server_->errorString());
    });
    const quint16 port = server_->serverPort();
    log::info(log::NetworkService, "Listener ready: Port %hu", port);
    return port;
}

void TcpListener::stop()
{
    if (!server_)
        return;
    delete server_; // closes the listening socket and every connection it owns
    server_ = nullptr;
    log::info(log::NetworkService, "Listener was cancelled");
}

void TcpListener::acceptPending()
{
    // One signal may stand for several waiting sockets, so the queue is drained until it gives
    // null.
    while (QTcpSocket *socket = server_->nextPendingConnection())
        new IncomingConnection(socket, clock_, handler_, server_);
}

} // namespace pellow
