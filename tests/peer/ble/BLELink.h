#pragma once

#include "FakeBleCentralManager.h"
#include "peer/NetworkDevice.h"
#include "peer/ble/GattLayout.h"

#include <QDateTime>

namespace pellow::test {

inline const QString kLocalIdentity = QStringLiteral("AAAAAA11222233334444555566667777");
inline const QString kPeerId = QStringLiteral("3F9A0C11222233334444555566667777");
// What the peer advertises: its short identity, not the full one saved.
inline const QString kPeerName = QStringLiteral("Pellow-3F9A0C-Studio");
inline const QString kPeerPeripheral = QStringLiteral("/org/bluez/hci0/dev_00_11_22_33_44_55");

// The saved peer as the user registered it, reachable now.
inline NetworkDevice savedPeerRecord(const QDateTime &now)
{
    return {kPeerId, QStringLiteral("Studio"), std::nullopt, std::nullopt, now, true, now};
}

// Plays the peer's peripheral towards the central role, one step at a time.
struct BLELink {
    FakeBleCentralManager &central;
    QString peripheral = kPeerPeripheral;

    void advertise(const QString &name = kPeerName) const
    {
        Q_EMIT central.peripheralDiscovered({peripheral, name, std::nullopt, {gatt::serviceUuid}});
    }
    void connected() const
    {
        central.states.insert(peripheral, BleCentralManager::PeripheralState::connected);
        Q_EMIT central.peripheralConnected(peripheral);
    }
    void servicesFound() const { Q_EMIT central.servicesDiscovered(peripheral, {gatt::serviceUuid}, std::nullopt); }
    void characteristicsFound() const
    {
        Q_EMIT central.characteristicsDiscovered(peripheral, gatt::serviceUuid,
                                                 QList<QUuid>{gatt::commandUuid, gatt::responseUuid}, std::nullopt);
    }
    void notificationsOn() const
    {
        Q_EMIT central.notificationStateUpdated(peripheral, gatt::responseUuid, true, std::nullopt);
    }
    // From an advertisement to replies switched on.
    void bringUp() const
    {
        advertise();
        connected();
        servicesFound();
        characteristicsFound();
        notificationsOn();
    }
    void reply(const QByteArray &value) const { Q_EMIT central.valueUpdated(peripheral, gatt::responseUuid, value); }
    void disconnected(const BleError &error) const
    {
        central.states.insert(peripheral, BleCentralManager::PeripheralState::disconnected);
        Q_EMIT central.peripheralDisconnected(peripheral, error);
    }
};

} // namespace pellow::test
