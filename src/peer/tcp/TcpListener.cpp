#include "peer/tcp/TcpListener.h"

#include "core/Log.h"
#include "peer/tcp/ListeningSocket.h"
#include "peer/tcp/StreamSocket.h"

#include <algorithm>

namespace pellow {

TcpListener::TcpListener(Clock &clock, IncomingConnection::MessageHandler handler, SavedPeerTest isSavedPeer,
                         QObject *parent)
    : QObject(parent), clock_(clock), handler_(std::move(handler)), isSavedPeer_(std::move(isSavedPeer))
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
    // A request is whole in its first segment: accepted, read, answered and
    // closed in one step. One that sends nothing comes after the deadline's time.
    server_->deferAcceptUntilData(int(IncomingConnection::messageDeadline.count()));
    connect(server_, &ListeningSocket::newConnection, this, &TcpListener::acceptPending);
    connect(server_, &ListeningSocket::acceptError, this, [this] {
        // A shortage is told once, not at every retry while it lasts.
        if (server_->isOutOfResources() && std::exchange(shortageLogged_, true))
            return;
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
    cancelAndForget(resume_);
    connections_.clear();
    delete server_; // closes the listening socket and every connection it owns
    server_ = nullptr;
    log::info(log::NetworkService, "Listener was cancelled");
}

void TcpListener::acceptPending()
{
    descriptors_.readLimit(int(connections_.size()));
    // A bounded batch: under a flood the rest of the event loop still runs.
    for (int accepted = 0; accepted < maxConnections; ++accepted) {
        StreamSocket *socket = server_->nextPendingConnection();
        if (!socket) {
            if (server_->isOutOfResources())
                relieveShortage();
            return;
        }
        if (std::exchange(shortageLogged_, false))
            log::info(log::NetworkService, "Listener accepting again");
        descriptors_.accepted(socket->descriptor(), int(connections_.size()) + 1);
        admit(socket);
    }
}

void TcpListener::admit(StreamSocket *socket)
{
    const bool savedPeer = isSavedPeer_(socket->peerAddress());
    const int capacity = std::min(maxConnections, descriptors_.connectionLimit());
    if (connections_.size() >= capacity) {
        // Told once while the crowd lasts; a shortage of descriptors has been told already.
        if (!shortageLogged_ && !std::exchange(crowdLogged_, true))
            log::error(log::NetworkService,
                       "Listener full (%ld of %d connections): turning away idle connections of strangers",
                       connections_.size(), capacity);
        if (!makeRoom(savedPeer) && !savedPeer) {
            delete socket; // closes it: the stranger is turned away at once
            return;
        }
    }
    auto *connection = new IncomingConnection(socket, clock_, handler_, savedPeer, server_);
    connections_.append(connection);
    connect(connection, &IncomingConnection::closed, this, [this, connection] { connectionClosed(connection); });
    // Answered and closed within the step as a rule: then gone at once,
    // without an event to post.
    if (!connection->start())
        delete connection;
}

bool TcpListener::makeRoom(bool forSavedPeer)
{
    const auto idle = [](bool strangersOnly) {
        return [strangersOnly](const IncomingConnection *c) {
            return c->isIdle() && !(strangersOnly && c->isFromSavedPeer());
        };
    };
    auto victim = std::find_if(connections_.begin(), connections_.end(), idle(true));
    if (victim == connections_.end() && forSavedPeer)
        victim = std::find_if(connections_.begin(), connections_.end(), idle(false));
    if (victim == connections_.end())
        return false;
    (*victim)->drop(); // removes it from the list
    return true;
}

void TcpListener::relieveShortage()
{
    // With the reserve's descriptor the saved peer is still let in, and
    // strangers waiting in the backlog are closed at once instead of hanging.
    descriptors_.exhausted(int(connections_.size()));
    for (int accepted = 0; accepted < maxConnections; ++accepted) {
        StreamSocket *socket = server_->acceptIntoReserve();
        if (!socket)
            break;
        if (isSavedPeer_(socket->peerAddress()))
            admit(socket);
        else
            delete socket;
        if (!server_->restoreReserve())
            break;
    }
    server_->setAccepting(false);
    resume_.cancel();
    resume_ = clock_.schedule(acceptPause, [this] { resume(); });
}

void TcpListener::resume()
{
    resume_ = ScheduledTask();
    server_->restoreReserve();
    descriptors_.recount(int(connections_.size()));
    server_->setAccepting(true);
}

void TcpListener::connectionClosed(IncomingConnection *connection)
{
    connections_.removeOne(connection);
    if (connections_.isEmpty())
        crowdLogged_ = false;
    server_->restoreReserve();
}

} // namespace pellow
