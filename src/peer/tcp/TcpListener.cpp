#include "peer/tcp/TcpListener.h"

#include "peer/tcp/ListeningSocket.h"
#include "peer/tcp/StreamSocket.h"
#include "core/Log.h"

namespace pellow {

TcpListener::TcpListener(Clock &clock, IncomingConnection::MessageHandler handler, QObject *parent)
    : QObject(parent), clock_(clock), handler_(std::move(handler))
{
}

TcpListener::~TcpListener()
{
    stop();
}

std::optional<quint16> TcpListener::start()
{
    stop();
    auto *server = new ListeningSocket(this);
    if (!server->listen()) {
        log::error(log::NetworkService, "Failed to create listener: %@", server->errorString());
        delete server;
        return std::nullopt;
    }
    server_ = server;
    connect(server_, &ListeningSocket::newConnection, this, &TcpListener::acceptPending);
    connect(server_, &ListeningSocket::acceptError, this, [this] {
        log::error(log::NetworkService, "Listener error: %@", server_->errorString());
    });
    const quint16 port = server_->port();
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
    while (StreamSocket *socket = server_->nextPendingConnection())
        new IncomingConnection(socket, clock_, handler_, server_);
}

} // namespace pellow
