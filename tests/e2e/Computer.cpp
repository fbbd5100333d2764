#include "peer/tcp/BonjourTransport.h"
#include "Computer.h"

namespace pellow::test {

Computer::Computer(int index, const QString &name, const QStringList &devices, Clock &clock, LoopbackLan &lan,
                   Airwaves &air)
    : preferences_(dir_.filePath(QStringLiteral("prefs.json"))), worker_(air, index), discovery_(lan)
{
    names_.name = name;
    registerDefaults(preferences_);
    preferences_.setValue(PreferenceKeys::managedDeviceAddresses, devices);
    preferences_.setValue(PreferenceKeys::transportMode, QStringLiteral("bonjour"));

    // In the order of the application's start-up.
    store = std::make_unique<BluetoothPeripheralStore>(preferences_, worker_, clock);
    trackedStore = std::make_unique<TrackedStore>(*store);
    deviceManager = std::make_unique<DeviceManager>(preferences_, *trackedStore, latePeerLink_, notifications,
                                                    displays_, events, clock);
    peerLink = std::make_unique<NetworkDeviceStore>(preferences_, clock, names_, PeerTransports{{}, bonjourTransportFactory(&discovery_)});
    peerLink->setRequestHandler(deviceManager.get());
    latePeerLink_.attach(*peerLink);
}

void Computer::TrackedStore::queueConnect(const BluetoothPeripheral &device, std::function<void()> completion)
{
    ++underWay_;
    store_.queueConnect(device, [completion = std::move(completion)] {
        --underWay_;
        completion();
    });
}

void Computer::TrackedStore::queueUnregister(const BluetoothPeripheral &device,
                                             std::function<void(bool)> completion)
{
    ++underWay_;
    store_.queueUnregister(device, [completion = std::move(completion)](bool success) {
        --underWay_;
        completion(success);
    });
}

bool Computer::savePeerNamed(const QString &name)
{
    for (const NetworkDevice &device : peerLink->discoveredNetworkDevices())
        if (device.name == name) {
            peerLink->setPeer(device);
            return true;
        }
    return false;
}

} // namespace pellow::test
