/*
 * Sets up a store whose Bluetooth transport runs on the two fake managers, so a test can play the
 * remote side. Requests go out through send and their outcomes are collected; incoming writes
 * enter through the fake peripheral, and notified shows what was answered. The store must be made
 * before it is used.
 */
#include "BLEStoreFixture.h"

#include "core/Preferences.h"
#include "peer/ble/BLETransport.h"

namespace pellow::test {

BLEStoreTest::BLEStoreTest()
{
    temp.preferences->setValue(PreferenceKeys::peerIdentityID, kLocalIdentity);
    temp.preferences->setValue(PreferenceKeys::transportMode, QStringLiteral("bluetooth"));
}

NetworkDeviceStore &BLEStoreTest::makeStore()
{
    store = std::make_unique<NetworkDeviceStore>(*temp.preferences, clock, names,
                                                 PeerTransports{bleTransportFactory(peripheral, central), {}});
    store->setRequestHandler(&handler);
    return *store;
}

void BLEStoreTest::send(DeviceCommand command, std::optional<QString> detail)
{
    store->sendCommand(command, detail, [this](const RequestOutcome &outcome) { outcomes.append(outcome); });
}

QStringList BLEStoreTest::notified() const
{
    QStringList texts;
    for (const FakeBlePeripheralManager::Notification &n : peripheral.notifications)
        texts.append(QString::fromUtf8(n.value));
    return texts;
}

} // namespace pellow::test
