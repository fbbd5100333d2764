#pragma once

#include "peer/IncomingMessage.h"
#include "platform/BleTypes.h"

#include <QObject>

#include <functional>
#include <optional>

namespace pellow {

class BlePeripheralManager;
class PeerRegistry;

// The answering side of the BLE link: publishes the peer-link service while
// the adapter is powered on, advertises this computer under its advertised
// name, hands each request written to the command characteristic to the
// command handler and notifies the reply to the central that wrote it.
class BLEPeripheralRole : public QObject {
    Q_OBJECT
public:
    // A request text, the identifier of the central that wrote it, and the
    // function that sends the reply to that central.
    using CommandHandler = std::function<void(const QString &text, const QString &central, ReplyFunction reply)>;

    // Acts on the manager's current state at once. The registry gives the
    // identity and name to advertise; both must outlive the role.
    // publicKey, when not empty, is published in a readable characteristic.
    BLEPeripheralRole(BlePeripheralManager &manager, const PeerRegistry &registry, QByteArray publicKey = {},
                      QObject *parent = nullptr);

    void setOnCommand(CommandHandler handler) { onCommand_ = std::move(handler); }
    void sendResponse(const QString &text, const QString &central);
    // Stops advertising and withdraws the service.
    void stop();

private:
    struct PendingResponse {
        QByteArray bytes;
        QString central;
    };

    void stateUpdated(BleManagerState state);
    void serviceAdded(const BleError &error);
    void writeRequested(const BleWriteRequest &request);
    void readyToUpdateSubscribers();
    ReplyFunction replyTo(const QString &central);

    BlePeripheralManager &manager_;
    const PeerRegistry &registry_;
    QByteArray publicKey_;
    bool hasResponseCharacteristic_ = false;
    CommandHandler onCommand_;
    std::optional<PendingResponse> pendingResponse_;
};

} // namespace pellow
