#pragma once

#include "Airwaves.h"
#include "LoopbackLan.h"

#include "app/LatePeerLink.h"
#include "switching/Notifier.h"
#include "core/Preferences.h"
#include "bluetooth/BluetoothPeripheralStore.h"
#include "peer/NetworkDeviceStore.h"
#include "platform/ComputerName.h"
#include "platform/DisplayWaker.h"
#include "platform/SystemEvents.h"
#include "switching/DeviceManager.h"

#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace pellow::test {

// One whole computer running Pellow in this process: preferences, the real
// device store over the airwaves, the real peer link on loopback TCP and the
// real device manager. The session events are emitted by the test.
class Computer {
public:
    struct Names final : ComputerName {
        QString name;
        QString localizedName() const override { return name; }
        QString hostName() const override { return name.toLower(); }
    };
    struct Notifications final : Notifier {
        QStringList posted;
        void notifyDevicesMovedHere() override { posted.append(QStringLiteral("here")); }
        void notifySomeDevicesMovedHere() override { posted.append(QStringLiteral("some here")); }
        void notifyDevicesMovedToOtherMac() override { posted.append(QStringLiteral("other")); }
    };
    struct Displays final : DisplayWaker {
        void wakeDisplay() override {}
    };
    // The real store as the device manager sees it, counting the worker runs
    // still under way on its serial queue, so the test can let them end before
    // it moves virtual time on.
    class TrackedStore final : public DeviceStore {
    public:
        explicit TrackedStore(BluetoothPeripheralStore &store) : store_(store) {}

        QList<BluetoothPeripheral> peripherals() const override { return store_.peripherals(); }
        ConnectionStatus connectionStatus() const override { return store_.connectionStatus(); }
        void queueConnect(const BluetoothPeripheral &device, std::function<void()> completion) override;
        void queueUnregister(const BluetoothPeripheral &device, std::function<void(bool)> completion) override;

    private:
        BluetoothPeripheralStore &store_;
    };

    // Worker runs queued by any computer's device manager and not yet completed (main thread).
    static int workerRunsUnderWay() { return underWay_; }

    Computer(int index, const QString &name, const QStringList &devices, Clock &clock, LoopbackLan &lan,
             Airwaves &air);

    // Saves the discovered peer, as the user does in the settings.
    bool savePeerNamed(const QString &name);

    SystemEvents events;
    Notifications notifications;

private:
    static inline int underWay_ = 0;
    QTemporaryDir dir_;
    Preferences preferences_;
    Names names_;
    Displays displays_;
    AirWorkerClient worker_;
    LanDiscovery discovery_;
    LatePeerLink latePeerLink_;

public:
    std::unique_ptr<BluetoothPeripheralStore> store;
    std::unique_ptr<TrackedStore> trackedStore;
    std::unique_ptr<DeviceManager> deviceManager;
    std::unique_ptr<NetworkDeviceStore> peerLink;
};

} // namespace pellow::test
