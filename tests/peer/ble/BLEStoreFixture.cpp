#include "BleStoreFixture.h"

#include "core/Preferences.h"
#include "peer/ble/BleTransport.h"

namespace pellow::test {

BleStoreTest::BleStoreTest()
{
    temp.preferences->setValue(PreferenceKeys::peerIdentityID, kLocalIdentity);
    temp.preferences->setValue(PreferenceKeys::transportMode, QStringLiteral("bluetooth"));
}

NetworkDeviceStore &BleStoreTest::makeStore()
{
    store = std::make_unique<NetworkDeviceStore>(*temp.preferences, clock, names,
                                                 PeerTransports{bleTransportFactory(peripheral, central), {}});
    store->setRequestHandler(&handler);
    return *store;
}

void BleStoreTest::send(DeviceCommand command, std::optional<QString> detail)
{
    store->sendCommand(command, detail, [this](const RequestOutcome &outcome) { outcomes.append(outcome); });
}

QStringList BleStoreTest::notified() const
{
    QStringList texts;
    for (const FakeBlePeripheralManager::Notification &n : peripheral.notifications)
        texts.append(QString::fromUtf8(n.value));
    return texts;
}

} // namespace pellow::test
