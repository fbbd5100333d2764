/*
 * Wires the stores, the notifier, the device manager and the peer link together. The device
 * manager needs a peer link, while the network device store needs the device manager as its
 * request handler. peerLink_ breaks this circle: it is handed out empty and attached to the store
 * at the end.
 */
#include "app/PellowCore.h"

#include "peer/ble/BLETransport.h"
#include "peer/tcp/BonjourTransport.h"
#include "platform/Platform.h"
#include "platform/SystemEvents.h"

namespace pellow {

namespace {

// The transports the "transportMode" preference chooses from.
PeerTransports transportsFor(Platform &platform)
{
    PeerTransports transports;
    // Bluetooth needs both roles, peripheral and central; if either is absent, its factory is left
    // as it was constructed and only the network one is set.
    if (platform.blePeripheral && platform.bleCentral)
        transports.bluetooth = bleTransportFactory(*platform.blePeripheral, *platform.bleCentral);
    transports.network = bonjourTransportFactory(platform.serviceDiscovery);
    return transports;
}

} // namespace

PellowCore::PellowCore(Platform &platform, Preferences &preferences, WorkerClient &workerClient)
{
    peripheralStore_ = std::make_unique<BluetoothPeripheralStore>(preferences, workerClient, platform.clock);
    notifier_ = std::make_unique<PellowNotifier>(*peripheralStore_, peerLink_, platform.computerName,
                                                 platform.notificationCenter);
    deviceManager_ = std::make_unique<DeviceManager>(preferences, *peripheralStore_, peerLink_, *notifier_,
                                                     platform.displayWaker, platform.systemEvents, platform.clock);
    // The sleep inhibitor is let go once the release for sleep is over.
    QObject::connect(deviceManager_.get(), &DeviceManager::systemSleepHandled, &platform.systemEvents,
                     &SystemEvents::allowSleep);

    networkDeviceStore_ = std::make_unique<NetworkDeviceStore>(preferences, platform.clock, platform.computerName,
                                                               transportsFor(platform));
    networkDeviceStore_->setRequestHandler(deviceManager_.get());
    // From here on the commands of the device manager and the notifier reach the real store;
    // before this line they would fail at once.
    peerLink_.attach(*networkDeviceStore_);
}

PellowCore::~PellowCore() = default;

} // namespace pellow
