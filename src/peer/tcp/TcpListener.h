#pragma once

#include "peer/tcp/DescriptorBudget.h"
#include "peer/tcp/IncomingConnection.h"

#include <QList>
#include <QObject>

#include <functional>
#include <optional>

namespace pellow {

class Clock;
class ListeningSocket;

// Accepts peer requests on a port the system chooses, over IPv4 and IPv6.
// A flood of connections from strangers never shuts out the saved peer:
// past maxConnections open at once, or past what leaves the process its
// spare descriptors, the oldest idle stranger makes room; accepting pauses
// for acceptPause when the process is out of descriptors or memory, and
// resumes by itself.
class TcpListener : public QObject {
    Q_OBJECT
public:
    // Each connection may hold up to two reads of 64 KiB, so the cap bounds
    // memory to a few MiB and descriptors to a small part of the usual 1,024;
    // the peer makes one request at a time, so it is never near.
    static constexpr int maxConnections = 64;
    static constexpr Clock::Seconds acceptPause{0.5};

    using SavedPeerTest = std::function<bool(const PeerAddress &address)>;

    TcpListener(Clock &clock, IncomingConnection::MessageHandler handler, SavedPeerTest isSavedPeer,
                QObject *parent = nullptr);
    ~TcpListener() override;

    // Starts listening; the bound port, or nothing when that failed (logged).
    std::optional<quint16> start();
    // Stops accepting; open connections are closed.
    void stop();

private:
    void acceptPending();
    void admit(StreamSocket *socket);
    // Closes the oldest idle connection of a stranger (for the saved peer, of
    // anyone); false when there is none.
    bool makeRoom(bool forSavedPeer);
    void relieveShortage();
    void resume();
    void connectionClosed(IncomingConnection *connection);

    Clock &clock_;
    IncomingConnection::MessageHandler handler_;
    SavedPeerTest isSavedPeer_;
    ListeningSocket *server_ = nullptr;
    DescriptorBudget descriptors_;
    // Oldest first.
    QList<IncomingConnection *> connections_;
    ScheduledTask resume_;
    bool shortageLogged_ = false;
    bool crowdLogged_ = false;
};

} // namespace pellow
