#pragma once

#include "core/Clock.h"
#include "peer/IncomingMessage.h"
#include "peer/NetworkDevice.h"
#include "peer/PeerLink.h"
#include "peer/PeerRegistry.h"
#include "peer/PeerTransport.h"
#include "peer/trust/PeerTrust.h"

#include "peer/protocol/MessageCodec.h"

#include <QList>
#include <QObject>

#include <memory>

namespace pellow {

class ComputerName;
class Preferences;

// The peer link: the registry of peers, the transport named by the
// "transportMode" preference, one outgoing request at a time, the answers to
// the peer's requests and the periodic health check of the saved peer.
// Everything runs on the main thread; the transports never block it.
class NetworkDeviceStore : public QObject, public PeerLink {
    Q_OBJECT
    Q_PROPERTY(QList<pellow::NetworkDevice> networkDevices READ networkDevices WRITE setNetworkDevices NOTIFY
                   networkDevicesChanged)
    Q_PROPERTY(QList<pellow::NetworkDevice> discoveredNetworkDevices READ discoveredNetworkDevices NOTIFY
                   discoveredNetworkDevicesChanged)
public:
    using OutcomeCompletion = PeerTransport::OutcomeCompletion;

    static constexpr Clock::Seconds commandTimeout{10};
    static constexpr Clock::Seconds firstHealthCheckDelay{3};
    static constexpr Clock::Seconds peerHealthInterval{15};

    // Loads the saved peer, starts the transport and schedules the health
    // checks. What the transports use must outlive the store.
    NetworkDeviceStore(Preferences &preferences, Clock &clock, const ComputerName &computerName,
                       PeerTransports transports, QObject *parent = nullptr);
    ~NetworkDeviceStore() override;

    // The device manager, which is created first; set once at wiring. Until
    // then the peer's reports are answered and go nowhere, and its release
    // requests fail.
    void setRequestHandler(PeerRequestHandler *handler) { requestHandler_ = handler; }

    PeerRegistry &registry() { return registry_; }
    const PeerRegistry &registry() const { return registry_; }
    QList<NetworkDevice> networkDevices() const { return registry_.networkDevices(); }
    // For the settings view, which saves with saveNetworkDevices() after editing.
    void setNetworkDevices(const QList<NetworkDevice> &devices) { registry_.setNetworkDevices(devices); }
    void saveNetworkDevices() { registry_.saveNetworkDevices(); }
    QList<NetworkDevice> discoveredNetworkDevices() const { return registry_.discoveredNetworkDevices(); }
    bool isPeerReachable() const { return registry_.isPeerReachable(); }
    QList<NetworkDevice> discoverablePeers() const { return registry_.discoverablePeers(); }
    void setPeer(const NetworkDevice &device);

    // PeerLink
    std::optional<NetworkDevice> activePeer() const override { return registry_.activePeer(); }
    void sendCommand(DeviceCommand command, std::function<void(bool success)> completion = {}) override;
    // The completion, if any, runs exactly once on the main thread.
    void sendCommand(DeviceCommand command, const std::optional<QString> &detail, OutcomeCompletion completion);

    QString transportMode() const;
    void setTransportMode(const QString &mode);

    void handleIncomingMessage(const QString &text, const IncomingSender &sender, ReplyFunction reply);
    void handleCommand(DeviceCommand command, ReplyFunction reply);
    void replyToPleaseRelease(bool success, const ReplyFunction &reply);

    bool isOutboundCommandInFlight() const { return outboundCommandInFlight_; }

    // This computer's public key; empty when no identity key could be made.
    QByteArray publicKey() const { return trust_ ? trust_->publicKey() : QByteArray(); }
    // The code to compare with the one on the keyed peer's screen.
    std::optional<QString> comparisonCode() const;

Q_SIGNALS:
    void networkDevicesChanged();
    void discoveredNetworkDevicesChanged();

private:
    bool isBluetoothMode() const;
    void startTransport();
    std::unique_ptr<PeerTransport> makeTransport(bool bluetooth);
    void stopTransports();
    void startHealthChecks();
    void healthTick();
    void loadIdentityKey();
    // Asks the address of a record with the keyed peer's key for a proof of it.
    void probeKeyedPeer(const NetworkDevice &record);
    // Our request with its signature or key challenge in the detail, and the
    // check of the reply it gets.
    OutcomeCompletion withTrust(const NetworkDevice &peer, DeviceCommand command, std::optional<QString> &detail,
                                OutcomeCompletion completion);
    // Whether the request may go on: the keyed peer's signature, or the
    // plain peer's address. signedCounter is set for a verified signature.
    bool admits(const DecodedMessage &message, const IncomingSender &sender, std::optional<quint64> &signedCounter);

    Preferences &preferences_;
    Clock &clock_;
    PeerRegistry registry_;
    PeerTransports transports_;
    PeerRequestHandler *requestHandler_ = nullptr;
    std::optional<PeerTrust> trust_;
    std::unique_ptr<PeerTransport> transport_;
    bool runningBluetooth_ = false;
    ScheduledTask firstHealthCheck_;
    ScheduledTask peerHealthTimer_;
    bool peerHealthCheckInFlight_ = false;
    bool outboundCommandInFlight_ = false;
    bool probing_ = false;
};

} // namespace pellow
