#pragma once

#include "BLELink.h"
#include "FakeBleCentralManager.h"
#include "FakeBlePeripheralManager.h"
#include "core/VirtualClock.h"
#include "peer/NetworkDeviceStore.h"
#include "peer/PeerPrinters.h"
#include "peer/PeerTestSupport.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>

namespace pellow::test {

// A NetworkDeviceStore in the "bluetooth" mode over fake BLE managers, with a
// recording device manager, on a virtual clock. The network transport is
// missing, so changing the mode only stops Bluetooth.
class BLEStoreTest : public testing::Test {
public:
    static inline const QString kNet = QStringLiteral("NetworkService");

    BLEStoreTest();

    NetworkDeviceStore &makeStore();
    void savePeer() { store->setPeer(savedPeerRecord(clock.wallNow())); }
    // Sends and collects every outcome the completion receives.
    void send(DeviceCommand command, std::optional<QString> detail = std::nullopt);
    // A central writes the text to the command characteristic.
    void writeFrom(const QString &central, const QByteArray &text)
    {
        peripheral.write(central, gatt::commandUuid, text);
    }
    // The values notified so far, as texts.
    QStringList notified() const;

    VirtualClock clock;
    TempPreferences temp;
    FakeComputerName names;
    FakeBlePeripheralManager peripheral;
    FakeBleCentralManager central;
    BLELink link{central};
    RecordingRequestHandler handler;
    LogCapture logs;
    std::unique_ptr<NetworkDeviceStore> store;
    QList<RequestOutcome> outcomes;
};

} // namespace pellow::test
