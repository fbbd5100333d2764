#pragma once

#include "peer/PeerTransport.h"
#include "peer/tcp/ResolvedPeerAddresses.h"

#include <QObject>

namespace pellow {

class Clock;
class PeerRegistry;
class ServiceDiscovery;
class TcpListener;
struct ResolvedService;

// The network transport: the TCP listener, the published service and the
// browser's results turned into peer records while it runs, and one TCP
// connection per outgoing request. Stopped by stop() or destruction.
class BonjourTransport : public QObject, public PeerTransport {
    Q_OBJECT
public:
    // discovery may be null: then only the listener runs.
    BonjourTransport(const PeerTransportContext &context, ServiceDiscovery *discovery, QObject *parent = nullptr);
    ~BonjourTransport() override;

    // Starts the listener (publishing its port), then browsing.
    void start() override;
    void stop() override;
    void send(const NetworkDevice &peer, DeviceCommand command, const std::optional<QString> &detail,
              Clock::Seconds timeout, OutcomeCompletion done) override;

    // The address is the saved peer's: its stored host, or one that
    // resolution gave for its service.
    bool isSavedPeerAddress(const PeerAddress &address) const;

private:
    // A request whose connection was refused, waiting for a fresh resolution
    // of the peer's service until its deadline.
    struct Retry {
        QString service;
        NetworkDevice peer;
        DeviceCommand command;
        std::optional<QString> detail;
        Clock::Seconds deadline;
        OutcomeCompletion done;
        RequestOutcome failure;
        ScheduledTask giveUp;
    };

    void request(const NetworkDevice &peer, DeviceCommand command, const std::optional<QString> &detail,
                 Clock::Seconds deadline, bool mayRetry, OutcomeCompletion done);
    // False when the service is not browsed: nothing fresh will come.
    bool retryAfterResolution(std::shared_ptr<Retry> retry);
    void retryResolved(const NetworkDevice &device, const QString &service);
    void publish(quint16 port);
    void startBrowsing();
    void serviceResolved(const ResolvedService &service);
    void serviceRemoved(const QString &name);

    Clock &clock_;
    PeerRegistry &registry_;
    QObject &requestOwner_;
    QByteArray publicKey_;
    ServiceDiscovery *discovery_;
    TcpListener *listener_;
    ResolvedPeerAddresses resolved_;
    QList<std::shared_ptr<Retry>> retries_;
    bool published_ = false;
    bool browsing_ = false;
};

// Builds the network transport over this discovery (may be null).
PeerTransportFactory bonjourTransportFactory(ServiceDiscovery *discovery);

} // namespace pellow
