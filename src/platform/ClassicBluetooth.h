#pragma once

#include "core/MonotonicClock.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pellow {

// What the worker needs of the system's classic Bluetooth stack. Calls block;
// the ones that may take long get an explicit time limit. Plain C++: the
// worker process links no Qt. Texts are UTF-8.
class ClassicBluetooth {
public:
    using Seconds = MonotonicClock::Seconds;

    enum class Power { on, off, noAdapter, serviceUnavailable };

    struct PairedDevice {
        std::string address; // as the system reports it, untrimmed
        std::string name;    // empty when the system has none
        bool isConnected = false;
    };

    // A device found by address; the handle means something only to the implementation.
    struct Device {
        std::string handle;
    };

    // The input a pairing asked for that a worker cannot give.
    enum class RefusedInput { none, pinCode, passkey };

    struct ConnectionAttempt {
        std::int32_t resultCode = 0; // 0 on success
        RefusedInput refusedInput = RefusedInput::none;
    };

    enum class Removal { removed, unavailable, deviceGone, failed };

    static constexpr std::int8_t kRssiUnavailable = 127;

    virtual ~ClassicBluetooth() = default;

    // The power state of the default adapter.
    virtual Power power() = 0;
    // The devices paired with the default adapter, in a stable order.
    virtual std::vector<PairedDevice> pairedDevices() = 0;
    // The device with that address (any letter case). With a non-zero search
    // time, a device the system does not know yet is searched for that long.
    virtual std::optional<Device> deviceWithAddress(const std::string &address, Seconds searchTime) = 0;
    virtual bool isConnected(const Device &device) = 0;
    // Signal strength; kRssiUnavailable when the device is not in range.
    virtual std::int8_t rssi(const Device &device) = 0;
    // One attempt to pair (when needed) and connect; ends within the time limit.
    virtual ConnectionAttempt openConnection(const Device &device, Seconds timeLimit) = 0;
    virtual Removal removePairing(const Device &device, Seconds timeLimit) = 0;
};

} // namespace pellow
