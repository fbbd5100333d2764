#pragma once

#include "Airwaves.h"
#include "LoopbackLan.h"
#include "support/FakePlatformServices.h"

#include "app/PellowCore.h"
#include "core/Preferences.h"
#include "platform/Platform.h"
#include "platform/SystemEvents.h"
#include "platform/linux/bluez/BluezCentralManager.h"
#include "platform/linux/bluez/BluezPeripheralManager.h"
#include "support/BleAir.h"

#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace pellow::test {

// How the test computers reach each other: "bonjour" over the loopback LAN,
// or "bluetooth" over the air fixture, each computer with BlueZ on its own bus.
struct PeerNetwork {
    QString transportMode;
    LoopbackLan &lan;
    BleAir *air = nullptr;
};

// One whole computer running Pellow in this process: the application's own
// wiring over test adapters, with the device store's workers on the airwaves
// and the peer link on loopback TCP or on the BLE air fixture (the real BlueZ
// managers; the computer's index is its computer on the air). The session
// events are emitted by the test.
class Computer {
public:
    using Names = FakeComputerName;
    using Notifications = RecordingNotificationCenter;
    using Displays = SilentDisplayWaker;

    // Worker runs queued by any computer's store and not yet completed.
    static bool workerRunsUnderWay();

    Computer(int index, const QString &name, const QStringList &devices, Clock &clock, PeerNetwork &network,
             Airwaves &air);
    ~Computer();

    // Saves the discovered peer, as the user does in the settings.
    bool savePeerNamed(const QString &name);

    DeviceManager &deviceManager() { return core_->deviceManager(); }
    BluetoothPeripheralStore &peripheralStore() { return core_->peripheralStore(); }
    Preferences &preferences() { return preferences_; }
    NetworkDeviceStore &networkDeviceStore() { return core_->networkDeviceStore(); }

    SystemEvents events;
    Notifications notifications;

private:
    static inline QList<Computer *> all_;
    QTemporaryDir dir_;
    Preferences preferences_;
    Names names_;
    Displays displays_;
    NoLoginItem loginItem_;
    AirWorkerClient worker_;
    LanDiscovery discovery_;
    std::unique_ptr<bluez::BluezPeripheralManager> blePeripheral_;
    std::unique_ptr<bluez::BluezCentralManager> bleCentral_;
    Platform platform_;
    std::unique_ptr<PellowCore> core_;
};

} // namespace pellow::test
