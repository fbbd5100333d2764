#pragma once

#include "platform/ClassicBluetooth.h"
#include "platform/linux/dbus/SdBusConnection.h"

#include <string>

namespace pellow::bluez {

// The worker's own pairing agent ("NoInputNoOutput"), an sd-bus object. It
// confirms and authorizes only the device being paired and only for
// bluetoothd; a request for a PIN code or passkey fails the pairing and is
// remembered. It answers while the bus is dispatched (SystemBus::call).
class SdBusPairingAgent final {
public:
    static constexpr char kPath[] = "/com/pellow/worker/agent";
    static constexpr char kCapability[] = "NoInputNoOutput";

    // bluezOwner: the unique bus name of bluetoothd, the only caller accepted.
    explicit SdBusPairingAgent(std::string bluezOwner);

    // Puts the object on the bus; false when that fails. It leaves with this object.
    bool exportOn(sd_bus *bus);

    // The device whose pairing runs now; clears the remembered refusal.
    void expect(const std::string &devicePath);
    ClassicBluetooth::RefusedInput refusedInput() const { return refused_; }

private:
    enum class Request { acknowledge, confirm, pinCode, passkey, displayPasskey };
    template <Request request>
    static int dispatch(sd_bus_message *message, void *agent, sd_bus_error *);
    int answer(sd_bus_message *message, Request request);
    bool isExpectedDevice(sd_bus_message *message) const;

    static const sd_bus_vtable kVtable[];

    std::string bluezOwner_;
    std::string expected_;
    ClassicBluetooth::RefusedInput refused_ = ClassicBluetooth::RefusedInput::none;
    sdbus::Slot object_;
};

} // namespace pellow::bluez
