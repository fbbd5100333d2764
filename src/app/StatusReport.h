#pragma once

#include "switching/DeviceOwnershipState.h"

#include <QJsonObject>
#include <QString>

namespace pellow {

class BluetoothPeripheralStore;
class DeviceManager;
class NetworkDeviceStore;

// The running instance's state as `pellow --status` and the bus's Status()
// give it: ownershipState, lastResult, isSwitching, devices (address, name,
// connected) and peer (id, name, host, reachable; null without a saved peer).
QJsonObject statusReport(const DeviceManager &deviceManager, const BluetoothPeripheralStore &store,
                         const NetworkDeviceStore &networkDeviceStore);

// The state's name as in the code: "thisMac", "otherMac", ...
QString ownershipStateName(DeviceOwnershipState state);

} // namespace pellow
