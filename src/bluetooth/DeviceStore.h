#pragma once

#include "bluetooth/BluetoothPeripheral.h"

#include <functional>

namespace pellow {

// What the device manager needs of the managed device store. Connects and
// removals run one after another on the store's serial queue; completions run
// on the main thread after the store updated the device's flag.
class DeviceStore {
public:
    virtual ~DeviceStore() = default;

    virtual QList<BluetoothPeripheral> peripherals() const = 0;
    virtual ConnectionStatus connectionStatus() const = 0;
    virtual void queueConnect(const BluetoothPeripheral &device, std::function<void()> completion) = 0;
    virtual void queueUnregister(const BluetoothPeripheral &device, std::function<void(bool success)> completion) = 0;
};

} // namespace pellow
