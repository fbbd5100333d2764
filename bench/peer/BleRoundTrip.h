#pragma once

#include "core/Preferences.h"
#include "peer/NetworkDeviceStore.h"
#include "platform/linux/bluez/BluezCentralManager.h"
#include "platform/linux/bluez/BluezPeripheralManager.h"

#include <QDBusConnection>
#include <QTemporaryDir>

#include <memory>

namespace pellow {
class Clock;
class ComputerName;
} // namespace pellow

namespace pellow::bench {

// A connection of its own to one computer's bus of the air fixture.
QDBusConnection connectToAir(const QString &busAddress);

// A NetworkDeviceStore on the "bluetooth" transport over the BlueZ managers
// of one computer of the air, with the other side saved as its peer.
class BleStoreSide {
public:
    BleStoreSide(Clock &clock, const ComputerName &names, const QString &busAddress, const QString &identity,
                 const QString &peerIdentity);

    NetworkDeviceStore &store() { return *store_; }

private:
    QTemporaryDir dir_;
    Preferences preferences_;
    QDBusConnection bus_;
    bluez::BluezPeripheralManager peripheral_;
    bluez::BluezCentralManager central_;
    std::unique_ptr<NetworkDeviceStore> store_;
};

// The anchor's answering side: the service on the BlueZ adapter alone, every
// write acknowledged and answered with the reply as a notification.
class BareGattResponder {
public:
    BareGattResponder(const QString &busAddress, const QByteArray &reply);

private:
    QDBusConnection bus_;
    bluez::BluezPeripheralManager peripheral_;
    QByteArray reply_;
};

// The anchor's asking side: the BlueZ central adapter alone, linked to one
// peripheral, writing a request and waiting for the notification.
class BareGattRequester {
public:
    explicit BareGattRequester(const QString &busAddress);

    // Scans for the peripheral, connects, finds both characteristics and subscribes.
    bool link(const QString &peripheral);
    bool roundTrip(const QByteArray &request);

private:
    QDBusConnection bus_;
    bluez::BluezCentralManager central_;
    QString peripheral_;
};

} // namespace pellow::bench
