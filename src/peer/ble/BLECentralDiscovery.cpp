/*
 * Takes a fresh connection to the point where requests can be written. Each step is started by the
 * result of the one before: services, then characteristics, then the reply subscription, with
 * completeIfReady() as the gate at the end. Results for a peripheral other than the current one
 * are ignored, and a reported error resets the link, which also ends the requests under way and
 * scans again.
 */
#include "peer/ble/BLECentralRole.h"

#include "core/Log.h"
#include "peer/ble/GattLayout.h"
#include "platform/BleCentralManager.h"

// How the central role finds the peer-link service and its characteristics on
// a connected peripheral and switches replies on.

namespace pellow {

void BLECentralRole::servicesDiscovered(const QString &peripheral, const QList<QUuid> &services, const BleError &error)
{
    if (!isConnectedPeripheral(peripheral))
        return;
    if (error) {
        log::error(log::NetworkService, "BLE service discovery error: %@", *error);
        resetConnection(QStringLiteral("service discovery failed"));
        return;
    }
    if (!services.contains(gatt::serviceUuid)) {
        resetConnection(QStringLiteral("service was missing"));
        return;
    }
    manager_.discoverCharacteristics(peripheral, gatt::serviceUuid, {gatt::commandUuid, gatt::responseUuid});
}

void BLECentralRole::characteristicsDiscovered(const QString &peripheral,
                                               const std::optional<QList<QUuid>> &characteristics,
                                               const BleError &error)
{
    if (!isConnectedPeripheral(peripheral))
        return;
    if (error) {
        log::error(log::NetworkService, "BLE characteristic discovery error: %@", *error);
        resetConnection(QStringLiteral("characteristic discovery failed"));
        return;
    }
    if (!characteristics) {
        resetConnection(QStringLiteral("characteristics were missing"));
        return;
    }
    // Finding the response characteristic only asks for notifications; isResponseReady_ stays as
    // it is until notificationStateUpdated() reports the result.
    for (const QUuid &characteristic : *characteristics) {
        if (characteristic == gatt::commandUuid) {
            hasCommandCharacteristic_ = true;
            log::info(log::NetworkService, "BLE found command characteristic");
        } else if (characteristic == gatt::responseUuid) {
            hasResponseCharacteristic_ = true;
            manager_.setNotifyValue(peripheral, gatt::serviceUuid, gatt::responseUuid, true);
            log::info(log::NetworkService, "BLE subscribed to response characteristic");
        }
    }
    // A list without one of the two is left to the readiness watchdog.
    completeIfReady();
}

void BLECentralRole::notificationStateUpdated(const QString &peripheral, const QUuid &characteristic, bool notifying,
                                              const BleError &error)
{
    if (!isConnectedPeripheral(peripheral) || characteristic != gatt::responseUuid)
        return;
    if (error) {
        log::error(log::NetworkService, "BLE notification subscription failed: %@", *error);
        isResponseReady_ = false;
        resetConnection(QStringLiteral("notification subscription failed"));
        return;
    }
    // A false state without an error keeps the connection but makes isReady() false, so
    // writeCommand() refuses new requests.
    isResponseReady_ = notifying;
    log::info(log::NetworkService, "BLE response notifications ready: %{bool}d", notifying);
    completeIfReady();
}

// Called after both the characteristic list and the notification state, so it does not matter
// which of them completes the set.
void BLECentralRole::completeIfReady()
{
    if (!hasCommandCharacteristic_ || !hasResponseCharacteristic_ || !isResponseReady_ || !peerAdvertisedID_)
        return;
    markReachable(*peerAdvertisedID_, true);
    // Both deadlines measure the wait for readiness, which is over; left running, the first would
    // reset a working link.
    cancelAndForget(connectionTimeout_);
    cancelAndForget(queuedCommandTimeout_);
    if (queuedCommand_) {
        // The slot is emptied before the write, so the held request cannot be sent twice. Its
        // reply time-out starts now, not when it was queued.
        QueuedCommand queued = *std::exchange(queuedCommand_, std::nullopt);
        writeCommand(queued.message, queued.replyTimeout, std::move(queued.completion));
    }
    log::info(log::NetworkService, "BLE peer fully connected");
}

} // namespace pellow
