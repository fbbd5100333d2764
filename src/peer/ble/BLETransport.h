#pragma once

#include "peer/PeerTransport.h"

#include <QObject>

#include <memory>

namespace pellow {

class BLECentralRole;
class BLEPeripheralRole;
class BleCentralManager;
class BlePeripheralManager;

// The Bluetooth LE transport: both roles at once, the peripheral answering
// the peer's requests and the central sending ours. Stopped by stop() or
// destruction; the managers outlive it.
class BLETransport : public QObject, public PeerTransport {
    Q_OBJECT
public:
    BLETransport(const PeerTransportContext &context, BlePeripheralManager &peripheralManager,
                 BleCentralManager &centralManager, QObject *parent = nullptr);
    ~BLETransport() override;

    // Creates both roles.
    void start() override;
    // Ends both roles; a held or written request gets no reply.
    void stop() override;
    void send(const NetworkDevice &peer, DeviceCommand command, const std::optional<QString> &detail,
              Clock::Seconds timeout, OutcomeCompletion done) override;
    // Connects to the newly saved peer.
    void peerSaved(const NetworkDevice &device) override;

    // The central wrote from a peripheral identifier under which the saved
    // peer advertised itself.
    bool isSavedPeerCentral(const QString &central) const;

private:
    Clock &clock_;
    PeerRegistry &registry_;
    IncomingHandler incoming_;
    QByteArray publicKey_;
    BlePeripheralManager &peripheralManager_;
    BleCentralManager &centralManager_;
    std::unique_ptr<BLEPeripheralRole> peripheral_;
    std::unique_ptr<BLECentralRole> central_;
};

// Builds the Bluetooth LE transport over these managers.
PeerTransportFactory bleTransportFactory(BlePeripheralManager &peripheralManager, BleCentralManager &centralManager);

} // namespace pellow
