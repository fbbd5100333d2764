#pragma once

#include "bluetooth/BluetoothPeripheral.h"

namespace pellow {

// Who holds the managed devices, as shown to the user.
enum class DeviceOwnershipState {
    unknown,
    thisMac,
    partiallyThisMac,
    otherMac,
    released,
    switchingToThisMac,
    releasing,
    failed,
};

// The kind of the running operation.
enum class SwitchingOperation { none, connecting, releasing };

// The state shown when it follows from the devices' connection status alone.
constexpr DeviceOwnershipState stateForStatus(ConnectionStatus status)
{
    switch (status) {
    case ConnectionStatus::allConnected:
        return DeviceOwnershipState::thisMac;
    case ConnectionStatus::partial:
        return DeviceOwnershipState::partiallyThisMac;
    case ConnectionStatus::allDisconnected:
        break;
    }
    return DeviceOwnershipState::released;
}

} // namespace pellow
