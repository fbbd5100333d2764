#pragma once

#include "platform/ClassicBluetooth.h"
#include "platform/linux/bluez/SdBusPairingAgent.h"
#include "platform/linux/dbus/SdBusConnection.h"
#include "platform/linux/dbus/SdBusProperties.h"

#include <memory>
#include <optional>
#include <string>

namespace pellow::bluez {

// Classic Bluetooth on BlueZ 5 over the system bus with sd-bus, for the
// worker process: every call blocks, with a time limit, while the pairing
// agent keeps answering BlueZ. The default adapter is the first one in path
// order; only its devices are seen.
class SdBusClassicBluetooth final : public ClassicBluetooth {
public:
    SdBusClassicBluetooth() = default;
    // Stops a discovery this object started and unregisters its agent.
    ~SdBusClassicBluetooth() override;

    Power power() override;
    std::vector<PairedDevice> pairedDevices() override;
    std::optional<Device> deviceWithAddress(const std::string &address, Seconds searchTime) override;
    bool isConnected(const Device &device) override;
    std::int8_t rssi(const Device &device) override;
    ConnectionAttempt openConnection(const Device &device, Seconds timeLimit) override;
    Removal removePairing(const Device &device, Seconds timeLimit) override;

private:
    sdbus::Reply callBluez(const std::string &path, const char *interface, const char *method, Seconds timeLimit,
                           const sdbus::SystemBus::Arguments &arguments = {});
    std::optional<sdbus::ManagedObjects> managedObjects();
    void fetchObjects();
    // The device as the fetched list has it, while nothing was asked of BlueZ since.
    const sdbus::Properties *listedDevice(const Device &device) const;
    // The default adapter's path; empty when there is none.
    const std::string &adapter(const sdbus::ManagedObjects &objects);
    bool isAdapterDevice(const sdbus::Interfaces &interfaces, const std::string &address) const;
    std::optional<sdbus::Value> deviceProperty(const Device &device, const char *name);
    bool deviceFlag(const Device &device, const char *name);
    static int interfacesAdded(sd_bus_message *message, void *bluetooth, sd_bus_error *);
    void registerAgent();
    void startDiscovery();
    void stopDiscovery();

    sdbus::SystemBus bus_;
    // The object list last fetched; the lookup after the power check reuses it.
    std::optional<sdbus::ManagedObjects> objects_;
    bool listCurrent_ = false;
    std::string adapterPath_;
    std::unique_ptr<SdBusPairingAgent> agent_;
    bool agentRegistered_ = false;
    bool discovering_ = false;
    std::string wantedAddress_;
    std::string foundPath_;
};

} // namespace pellow::bluez
