/*
 * Runs the answering side of the BLE link as a chain of manager events. Power-on publishes the
 * service, a successful add starts advertising, and an accepted write is acknowledged and passed
 * to the command handler together with a reply function. That function leads to sendResponse,
 * which notifies the central or parks the bytes in pendingResponse_ until the manager reports
 * room. hasResponseCharacteristic_ gates both sending and retrying, and stop() clears it along
 * with the parked response.
 */
#include "peer/ble/BLEPeripheralRole.h"

#include "core/Log.h"
#include "peer/PeerRegistry.h"
#include "peer/ble/GattLayout.h"
#include "peer/protocol/MessageCodec.h"
#include "peer/protocol/PeerNames.h"
#include "platform/BlePeripheralManager.h"

#include <QPointer>

#include <memory>

namespace pellow {

BLEPeripheralRole::BLEPeripheralRole(BlePeripheralManager &manager, const PeerRegistry &registry, QByteArray publicKey,
                                     QObject *parent)
    : QObject(parent), manager_(manager), registry_(registry), publicKey_(std::move(publicKey))
{
    connect(&manager_, &BlePeripheralManager::stateChanged, this, &BLEPeripheralRole::stateUpdated);
    connect(&manager_, &BlePeripheralManager::serviceAdded, this,
            [this](const QUuid &, const BleError &error) { serviceAdded(error); });
    connect(&manager_, &BlePeripheralManager::writeRequested, this, &BLEPeripheralRole::writeRequested);
    connect(&manager_, &BlePeripheralManager::readyToUpdateSubscribers, this,
            &BLEPeripheralRole::readyToUpdateSubscribers);
    connect(&manager_, &BlePeripheralManager::centralSubscribed, this,
            [] { log::info(log::NetworkService, "BLE central subscribed to response characteristic"); });
    connect(&manager_, &BlePeripheralManager::centralUnsubscribed, this,
            [] { log::info(log::NetworkService, "BLE central unsubscribed from response characteristic"); });
    // The signals are connected first, so that events following from this call find their slots. A
    // manager that is already powered on need not emit stateChanged again, hence the direct call.
    stateUpdated(manager_.state());
}

void BLEPeripheralRole::stop()
{
    manager_.stopAdvertising();
    manager_.removeAllServices();
    // A reply function may still be called after this point; with the flag cleared, sendResponse
    // logs and drops its text.
    hasResponseCharacteristic_ = false;
    pendingResponse_.reset();
}

void BLEPeripheralRole::stateUpdated(BleManagerState state)
{
    if (state != BleManagerState::poweredOn) {
        log::info(log::NetworkService, "BLE peripheral state: %ld", static_cast<int>(state));
        return;
    }
    hasResponseCharacteristic_ = true;
    BleServiceDefinition service{gatt::serviceUuid, {{gatt::commandUuid, bleWrite}, {gatt::responseUuid, bleNotify}}};
    // Without a key the characteristic is left out altogether instead of being published empty.
    // With one, the value is part of the definition, so reads do not come through this class.
    if (!publicKey_.isEmpty())
        service.characteristics.append({gatt::publicKeyUuid, bleRead, publicKey_});
    manager_.addService(service);
}

void BLEPeripheralRole::serviceAdded(const BleError &error)
{
    // Advertising waits for the service to be added, so a central that finds this computer can
    // also find the service on it. After a failed add nothing is advertised.
    if (error) {
        log::error(log::NetworkService, "BLE failed to add service: %@", *error);
        return;
    }
    manager_.startAdvertising(advertisedName(registry_.localIdentity(), registry_.localDisplayName()),
                              {gatt::serviceUuid});
    log::info(log::NetworkService, "BLE peripheral advertising started");
}

void BLEPeripheralRole::writeRequested(const BleWriteRequest &request)
{
    // The order matters: the value is dereferenced only once it is known to be present, and its
    // size is checked before any decoding. 512 bytes pass, 513 do not.
    const bool usable =
        request.characteristic == gatt::commandUuid && request.value && request.value->size() <= gatt::maxValueSize;
    const std::optional<QString> text = usable ? decodeUtf8(*request.value) : std::nullopt;
    // A wrong characteristic, a missing or oversized value and invalid UTF-8 all end here, with
    // the same refusal and without reaching the handler.
    if (!text) {
        manager_.respond(request.id, BleAttResult::requestNotSupported);
        return;
    }
    log::info(log::NetworkService, "BLE received command");
    // This acknowledges the write itself, before the command is handled. How the command went is
    // told later, by a notification on the response characteristic.
    manager_.respond(request.id, BleAttResult::success);
    if (onCommand_)
        onCommand_(*text, request.central, replyTo(request.central));
}

ReplyFunction BLEPeripheralRole::replyTo(const QString &central)
{
    QPointer<BLEPeripheralRole> self(this);
    // The flag is shared because a std::function can be copied: all copies see the first call, and
    // later calls do nothing. A plain bool captured by value would let each copy reply once.
    auto replied = std::make_shared<bool>(false);
    return [self, central, replied](const QString &reply) {
        if (!self || *replied)
            return;
        *replied = true;
        self->sendResponse(reply, central);
    };
}

void BLEPeripheralRole::sendResponse(const QString &text, const QString &central)
{
    const std::optional<QByteArray> bytes = encodeUtf8(text);
    // Text with a lone surrogate has no UTF-8 form, so it is dropped here and not queued.
    if (!hasResponseCharacteristic_ || !bytes) {
        log::error(log::NetworkService, "BLE cannot send response: no characteristic or bad encoding");
        return;
    }
    if (manager_.notify(gatt::responseUuid, *bytes, central)) {
        log::info(log::NetworkService, "BLE sent response");
        return;
    }
    // A false result from notify means the response did not go out. There is one slot: a later
    // response that also has to wait replaces the one held here.
    pendingResponse_ = PendingResponse{*bytes, central};
    log::error(log::NetworkService, "BLE response queued: will retry when ready");
}

void BLEPeripheralRole::readyToUpdateSubscribers()
{
    if (!pendingResponse_ || !hasResponseCharacteristic_)
        return;
    // The slot is emptied before the retry, so a response is retried once; if notify fails again,
    // the result is logged and the bytes are not put back.
    const PendingResponse pending = *std::exchange(pendingResponse_, std::nullopt);
    const bool sent = manager_.notify(gatt::responseUuid, pending.bytes, pending.central);
    log::info(log::NetworkService, "BLE retried queued response (sent: %{bool}d)", sent);
}

} // namespace pellow
