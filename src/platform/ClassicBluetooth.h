#pragma once

#include "core/Clock.h"

#include <QList>
#include <QString>

#include <optional>

namespace pellow {

// What the worker needs of the system's classic Bluetooth stack. Calls block;
// the ones that may take long get an explicit time limit.
class ClassicBluetooth {
public:
    enum class Power { on, off, noAdapter, serviceUnavailable };

    struct PairedDevice {
        QString address; // as the system reports it, untrimmed
        QString name;    // empty when the system has none
        bool isConnected = false;
    };

    // A device found by address; the handle means something only to the implementation.
    struct Device {
        QString handle;
    };

    // The input a pairing asked for that a worker cannot give.
    enum class RefusedInput { none, pinCode, passkey };

    struct ConnectionAttempt {
        qint32 resultCode = 0; // 0 on success
        RefusedInput refusedInput = RefusedInput::none;
    };

    enum class Removal { removed, unavailable, deviceGone, failed };

    static constexpr qint8 kRssiUnavailable = 127;

    virtual ~ClassicBluetooth() = default;

    // The power state of the default adapter.
    virtual Power power() = 0;
    // The devices paired with the default adapter, in a stable order.
    virtual QList<PairedDevice> pairedDevices() = 0;
    // The device with that address (any letter case). With a non-zero search
    // time, a device the system does not know yet is searched for that long.
    virtual std::optional<Device> deviceWithAddress(const QString &address, Clock::Seconds searchTime) = 0;
    virtual bool isConnected(const Device &device) = 0;
    // Signal strength; kRssiUnavailable when the device is not in range.
    virtual qint8 rssi(const Device &device) = 0;
    // One attempt to pair (when needed) and connect; ends within the time limit.
    virtual ConnectionAttempt openConnection(const Device &device, Clock::Seconds timeLimit) = 0;
    virtual Removal removePairing(const Device &device, Clock::Seconds timeLimit) = 0;
};

} // namespace pellow
