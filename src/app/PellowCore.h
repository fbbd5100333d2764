#pragma once

#include "app/LatePeerLink.h"
#include "bluetooth/BluetoothPeripheralStore.h"
#include "peer/NetworkDeviceStore.h"
#include "switching/DeviceManager.h"
#include "switching/PellowNotifier.h"

#include <memory>

namespace pellow {

class Preferences;
class WorkerClient;
struct Platform;

// The application's long-lived objects, made from a platform in the order of
// the start-up sequence: the managed device store, the device manager (with
// the notifier) and the peer link with its transports. The application and
// the test computers are both built by this one wiring.
class PellowCore {
public:
    PellowCore(Platform &platform, Preferences &preferences, WorkerClient &workerClient);
    ~PellowCore();

    BluetoothPeripheralStore &peripheralStore() { return *peripheralStore_; }
    DeviceManager &deviceManager() { return *deviceManager_; }
    NetworkDeviceStore &networkDeviceStore() { return *networkDeviceStore_; }

private:
    LatePeerLink peerLink_;
    std::unique_ptr<BluetoothPeripheralStore> peripheralStore_;
    std::unique_ptr<PellowNotifier> notifier_;
    std::unique_ptr<DeviceManager> deviceManager_;
    std::unique_ptr<NetworkDeviceStore> networkDeviceStore_;
};

} // namespace pellow
