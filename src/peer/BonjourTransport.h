#pragma once

#include "IncomingMessage.h"
#include "ResolvedPeerAddresses.h"

#include <QObject>

namespace pellow {

class Clock;
class PeerRegistry;
class ServiceDiscovery;
class TcpListener;
struct ResolvedService;

// The network transport while it runs: the TCP listener, the published
// service and the browser's results turned into peer records. Stopped by
// destruction. Outgoing requests are TcpRequests and need none of this.
class BonjourTransport : public QObject {
    Q_OBJECT
public:
    using IncomingHandler = std::function<void(const QString &text, const IncomingSender &sender, ReplyFunction reply)>;

    // discovery may be null: then only the listener runs.
    BonjourTransport(Clock &clock, PeerRegistry &registry, ServiceDiscovery *discovery, IncomingHandler handler,
                     QObject *parent = nullptr);
    ~BonjourTransport() override;

    // Starts the listener (publishing its port), then browsing.
    void start();

    // The address is the saved peer's: its stored host, or one that
    // resolution gave for its service.
    bool isSavedPeerAddress(const PeerAddress &address) const;

private:
    void publish(quint16 port);
    void startBrowsing();
    void serviceResolved(const ResolvedService &service);
    void serviceRemoved(const QString &name);

    Clock &clock_;
    PeerRegistry &registry_;
    ServiceDiscovery *discovery_;
    TcpListener *listener_;
    ResolvedPeerAddresses resolved_;
    bool published_ = false;
    bool browsing_ = false;
};

} // namespace pellow
