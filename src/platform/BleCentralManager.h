#pragma once

#include "platform/BleTypes.h"

#include <QObject>

namespace pellow {

// The GATT client side of the local adapter: scanning, connections to
// peripherals named by identifier, discovery, notifications and writes.
// Services and characteristics are named by UUID under their peripheral.
// Signals arrive on the main thread, and the results of a call are signalled
// later, never from inside the call.
class BleCentralManager : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    enum class PeripheralState { disconnected = 0, connecting = 1, connected = 2, disconnecting = 3 };

    // The adapter's current state; changes come with stateChanged().
    virtual BleManagerState state() const = 0;
    // Scans for peripherals advertising any of the services; with
    // allowDuplicates every advertisement is reported, not only a device's first.
    virtual void startScan(const QList<QUuid> &serviceUuids, bool allowDuplicates) = 0;
    // Ends the scan; does nothing when none runs.
    virtual void stopScan() = 0;
    // Where the connection to that peripheral stands; disconnected for one never seen.
    virtual PeripheralState peripheralState(const QString &peripheral) const = 0;
    // Connects without a time limit of its own; peripheralConnected() or peripheralConnectFailed() follows.
    virtual void connectPeripheral(const QString &peripheral) = 0;
    // Ends the connection or the attempt; a connected peripheral reports peripheralDisconnected().
    virtual void cancelConnection(const QString &peripheral) = 0;
    // Looks for the services on a connected peripheral; servicesDiscovered() follows.
    virtual void discoverServices(const QString &peripheral, const QList<QUuid> &serviceUuids) = 0;
    // Looks for the characteristics in a discovered service; characteristicsDiscovered() follows.
    virtual void discoverCharacteristics(const QString &peripheral, const QUuid &service,
                                         const QList<QUuid> &characteristicUuids) = 0;
    // Turns notifications of the characteristic on or off; notificationStateUpdated() follows.
    virtual void setNotifyValue(const QString &peripheral, const QUuid &service, const QUuid &characteristic,
                                bool enabled) = 0;
    // Writes the value with a write that expects a response; valueWritten() follows.
    virtual void writeValue(const QString &peripheral, const QUuid &service, const QUuid &characteristic,
                            const QByteArray &value) = 0;

Q_SIGNALS:
    void stateChanged(pellow::BleManagerState state);
    // One advertisement of a peripheral that offers a scanned-for service.
    void peripheralDiscovered(const pellow::BleAdvertisement &advertisement);
    void peripheralConnected(const QString &peripheral);
    void peripheralConnectFailed(const QString &peripheral, const pellow::BleError &error);
    // A connection ended; error is nothing when this side ended it.
    void peripheralDisconnected(const QString &peripheral, const pellow::BleError &error);
    // The asked-for services found (possibly none).
    void servicesDiscovered(const QString &peripheral, const QList<QUuid> &services, const pellow::BleError &error);
    // The asked-for characteristics found; nothing when the service has no list.
    void characteristicsDiscovered(const QString &peripheral, const QUuid &service,
                                   const std::optional<QList<QUuid>> &characteristics, const pellow::BleError &error);
    void notificationStateUpdated(const QString &peripheral, const QUuid &characteristic, bool notifying,
                                  const pellow::BleError &error);
    // A notification (or read) brought a new value of the characteristic.
    void valueUpdated(const QString &peripheral, const QUuid &characteristic, const QByteArray &value);
    void valueWritten(const QString &peripheral, const QUuid &characteristic, const pellow::BleError &error);
};

} // namespace pellow
