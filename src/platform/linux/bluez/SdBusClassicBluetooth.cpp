/*
 * Implements classic Bluetooth on BlueZ through blocking sd-bus calls: adapter state, paired
 * devices, search, pairing, connecting and removal. Calls to BlueZ go through callBluez(), which
 * marks the fetched object list as out of date as soon as something other than a read is asked.
 * While that list is current, device properties are answered from it instead of by a round trip.
 * adapter() also records the default adapter's path, which device matching, discovery and removal
 * then rely on, so one of the methods that look at the object list has to run before them.
 */
#include "platform/linux/bluez/SdBusClassicBluetooth.h"

#include "core/Utf8Text.h"
#include "platform/linux/bluez/BluezErrorCodes.h"
#include "platform/linux/bluez/BluezNames.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <strings.h>
#include <vector>

namespace pellow::bluez {

namespace {

// Property reads and the object list answer in milliseconds; this bounds a hung daemon.
constexpr ClassicBluetooth::Seconds kQuickCall{3.0};
// Bounds StopDiscovery and UnregisterAgent, whose answers nobody looks at, so ending costs at most
// about a second for each.
constexpr ClassicBluetooth::Seconds kCleanupCall{1.0};

constexpr char kBusService[] = "org.freedesktop.DBus";

// What the object lists are read for.
const sdbus::Selection &wantedProperties()
{
    // deviceProperty() takes a name listed here but absent from the fetched device as a property
    // BlueZ does not have, and makes no call. openConnection() reads Trusted straight from the
    // list, so dropping that name here would make every device look untrusted.
    static const sdbus::Selection wanted{
        {kAdapterInterface, {"Powered"}},
        {kDeviceInterface, {"Adapter", "Address", "Alias", "Name", "Paired", "Connected", "Trusted", "RSSI"}},
    };
    return wanted;
}
constexpr char kBusPath[] = "/org/freedesktop/DBus";

// hci2 before hci10.
bool adapterOrder(const std::string &a, const std::string &b)
{
    // Length decides first, because a plain text comparison puts hci10 before hci2 ('1' sorts
    // before '2'). Paths of equal length differ only in their digits, where text order is number
    // order.
    return a.size() != b.size() ? a.size() < b.size() : a < b;
}

// Addresses are ASCII; a text in any other letter case is the same address.
bool sameAddress(const std::string &a, const std::string &b)
{
    // The sizes are compared first, so an address that is only the beginning of the other does not
    // match.
    return a.size() == b.size() && ::strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

const sdbus::Properties *findInterface(const sdbus::Interfaces &interfaces, const char *name)
{
    const auto it = interfaces.find(name);
    return it == interfaces.end() ? nullptr : &it->second;
}

} // namespace

SdBusClassicBluetooth::~SdBusClassicBluetooth()
{
    // Both steps still need the bus connection, so they belong in the destructor's body, before
    // the members go.
    stopDiscovery();
    if (agentRegistered_)
        callBluez(kAgentManagerPath, kAgentManagerInterface, "UnregisterAgent", kCleanupCall,
                  [](sd_bus_message *m) { return sd_bus_message_append(m, "o", SdBusPairingAgent::kPath); });
}

sdbus::Reply SdBusClassicBluetooth::callBluez(const std::string &path, const char *interface, const char *method,
                                              Seconds timeLimit, const sdbus::SystemBus::Arguments &arguments)
{
    // Anything but a read may change what the fetched list says.
    if (std::strcmp(method, "Get") != 0 && std::strcmp(method, "GetManagedObjects") != 0)
        listCurrent_ = false;
    // The list was marked before the call, so it counts as out of date even when the call fails or
    // times out: BlueZ may have acted all the same.
    return bus_.call(kService, path.c_str(), interface, method, timeLimit, arguments);
}

void SdBusClassicBluetooth::fetchObjects()
{
    // A failed fetch also drops the previous list, so power() reports the service as unavailable
    // rather than an old state.
    objects_ = managedObjects();
    listCurrent_ = objects_.has_value();
}

// The pointer leads into objects_ and holds only until the next fetchObjects(). Null means the
// list cannot answer, not that BlueZ lacks the device.
const sdbus::Properties *SdBusClassicBluetooth::listedDevice(const Device &device) const
{
    if (!listCurrent_ || !objects_)
        return nullptr;
    const auto found = objects_->find(device.handle);
    return found == objects_->end() ? nullptr : findInterface(found->second, kDeviceInterface);
}

std::optional<sdbus::ManagedObjects> SdBusClassicBluetooth::managedObjects()
{
    const sdbus::Reply reply = callBluez("/", kObjectManagerInterface, "GetManagedObjects", kQuickCall);
    sdbus::ManagedObjects objects;
    if (!reply.ok() || sdbus::readManagedObjects(reply.message.get(), objects, wantedProperties()) < 0)
        return std::nullopt;
    return objects;
}

const std::string &SdBusClassicBluetooth::adapter(const sdbus::ManagedObjects &objects)
{
    std::vector<std::string> adapters;
    for (const auto &[path, interfaces] : objects)
        if (findInterface(interfaces, kAdapterInterface))
            adapters.push_back(path);
    std::sort(adapters.begin(), adapters.end(), adapterOrder);
    // Remembered as well as returned: isAdapterDevice(), startDiscovery() and removePairing() use
    // this path. The returned reference is to the member, so the next call changes what it refers
    // to.
    adapterPath_ = adapters.empty() ? std::string() : adapters.front();
    return adapterPath_;
}

bool SdBusClassicBluetooth::isAdapterDevice(const sdbus::Interfaces &interfaces, const std::string &address) const
{
    const sdbus::Properties *device = findInterface(interfaces, kDeviceInterface);
    // Without a known adapter no device matches, so adapter() has to run first. Devices of a
    // second adapter are left out here.
    if (!device || adapterPath_.empty() || sdbus::text(*device, "Adapter") != adapterPath_)
        return false;
    // An empty address accepts every device of the adapter, which is how pairedDevices() asks.
    return address.empty() || sameAddress(sdbus::text(*device, "Address"), address);
}

ClassicBluetooth::Power SdBusClassicBluetooth::power()
{
    fetchObjects();
    if (!objects_)
        return Power::serviceUnavailable;
    const std::string &path = adapter(*objects_);
    if (path.empty())
        return Power::noAdapter;
    // The lookup cannot give null: adapter() chose this path from the same list because it carries
    // the interface.
    return sdbus::flag(*findInterface(objects_->at(path), kAdapterInterface), "Powered") ? Power::on : Power::off;
}

std::vector<ClassicBluetooth::PairedDevice> SdBusClassicBluetooth::pairedDevices()
{
    std::vector<PairedDevice> devices;
    // A list of its own, so objects_ stays as power() or a search left it.
    const std::optional<sdbus::ManagedObjects> objects = managedObjects();
    if (!objects || adapter(*objects).empty())
        return devices;
    // Path order is address order: stable from run to run.
    for (const auto &[path, interfaces] : *objects) {
        if (!isAdapterDevice(interfaces, std::string()))
            continue;
        const sdbus::Properties &props = *findInterface(interfaces, kDeviceInterface);
        if (!sdbus::flag(props, "Paired"))
            continue;
        std::string name = sdbus::text(props, "Alias");
        if (utf8::trimmed(name).empty())
            name = sdbus::text(props, "Name");
        devices.push_back({sdbus::text(props, "Address"), name, sdbus::flag(props, "Connected")});
    }
    return devices;
}

std::optional<ClassicBluetooth::Device> SdBusClassicBluetooth::deviceWithAddress(const std::string &address,
                                                                                 Seconds searchTime)
{
    const bool search = searchTime > Seconds(0);
    // interfacesAdded() ignores signals once a path is set, so one left from an earlier search
    // would block this one.
    foundPath_.clear();
    auto lookUp = [&] {
        if (objects_ && !adapter(*objects_).empty()) {
            for (const auto &[path, interfaces] : *objects_)
                if (isAdapterDevice(interfaces, address))
                    foundPath_ = path;
        }
    };
    // The list the power check fetched a moment ago serves when it has the device.
    lookUp();
    if (!foundPath_.empty())
        return Device{foundPath_};
    // Otherwise listen before looking again, so a device that appears in between is not missed.
    sdbus::Slot match;
    // The slot is declared outside this block so that the match lasts until the function returns,
    // through the wait below.
    if (search && bus_.get()) {
        wantedAddress_ = address;
        sd_bus_slot *slot = nullptr;
        if (sd_bus_match_signal(bus_.get(), &slot, kService, "/", kObjectManagerInterface, "InterfacesAdded",
                                interfacesAdded, this) >= 0)
            match.reset(slot);
    }
    fetchObjects();
    lookUp();
    if (search && foundPath_.empty() && !adapterPath_.empty()) {
        // Discovery is left running on return. openConnection() ends it after pairing, otherwise
        // the destructor does.
        startDiscovery();
        // The device may have shown up while discovery was being started.
        bus_.serve(searchTime, [this] { return !foundPath_.empty(); });
    }
    if (foundPath_.empty())
        return std::nullopt;
    return Device{foundPath_};
}

int SdBusClassicBluetooth::interfacesAdded(sd_bus_message *message, void *bluetooth, sd_bus_error *)
{
    auto *self = static_cast<SdBusClassicBluetooth *>(bluetooth);
    const char *path = nullptr;
    sdbus::Interfaces interfaces;
    // The arguments are read in the signal's order, path first and then interfaces. Once a device
    // is found, later signals change nothing.
    if (!self->foundPath_.empty() || sd_bus_message_read_basic(message, 'o', &path) <= 0 ||
        sdbus::readInterfaces(message, interfaces, wantedProperties()) < 0)
        return 0;
    if (self->isAdapterDevice(interfaces, self->wantedAddress_))
        self->foundPath_ = path;
    return 0;
}

std::optional<sdbus::Value> SdBusClassicBluetooth::deviceProperty(const Device &device, const char *name)
{
    // Until something is asked of BlueZ, the list fetched a moment ago answers
    // as well as a read would, a round trip sooner.
    const sdbus::Properties *listed = listedDevice(device);
    // Example: with a current list, RSSI missing from a listed device gives nothing at once, and
    // rssi() returns kRssiUnavailable. A name outside the selection always goes to BlueZ.
    if (listed && wantedProperties().at(kDeviceInterface).count(name) != 0) {
        const auto found = listed->find(name);
        if (found == listed->end())
            return std::nullopt;
        return found->second;
    }
    const sdbus::Reply reply =
        callBluez(device.handle, kPropertiesInterface, "Get", kQuickCall,
                  [name](sd_bus_message *m) { return sd_bus_message_append(m, "ss", kDeviceInterface, name); });
    sdbus::Value value;
    if (!reply.ok() || sdbus::readVariant(reply.message.get(), value) < 0)
        return std::nullopt;
    return value;
}

bool SdBusClassicBluetooth::deviceFlag(const Device &device, const char *name)
{
    const std::optional<sdbus::Value> value = deviceProperty(device, name);
    // A failed read, a missing property and a value of another type all count as false.
    return value && std::holds_alternative<bool>(*value) && std::get<bool>(*value);
}

bool SdBusClassicBluetooth::isConnected(const Device &device)
{
    return deviceFlag(device, "Connected");
}

std::int8_t SdBusClassicBluetooth::rssi(const Device &device)
{
    // BlueZ has the property only while discovery sees the device.
    const std::optional<sdbus::Value> value = deviceProperty(device, "RSSI");
    if (!value)
        return kRssiUnavailable;
    // Clamped before narrowing, since a plain cast would wrap: 200 becomes 126 here, not -56.
    return static_cast<std::int8_t>(std::clamp<std::int64_t>(sdbus::number(*value).value_or(0), -128, 126));
}

ClassicBluetooth::ConnectionAttempt SdBusClassicBluetooth::openConnection(const Device &device, Seconds timeLimit)
{
    using Steady = std::chrono::steady_clock;
    // One deadline covers all steps: with 30 seconds allowed and 12 spent on pairing, 18 remain
    // for Trusted and Connect together. Registering the agent has its own call limits, but its
    // time counts too.
    const Steady::time_point deadline = Steady::now() + std::chrono::duration_cast<Steady::duration>(timeLimit);
    auto left = [&] { return Seconds(deadline - Steady::now()); };
    auto attemptFor = [](const sdbus::Reply &reply) {
        // An empty error name gives code 0, and a call that ran out of time gives 60.
        return ConnectionAttempt{resultCode(reply.error), RefusedInput::none};
    };

    if (!deviceFlag(device, "Paired")) {
        // The agent must be in place before Pair, because bluetoothd puts its questions to it
        // while Pair is waiting. Without an agent Pair is still tried.
        registerAgent();
        if (agent_)
            agent_->expect(device.handle);
        // Discovery still runs: it keeps a device BlueZ only just saw from expiring.
        const sdbus::Reply paired = callBluez(device.handle, kDeviceInterface, "Pair", left());
        // AlreadyExists means the bond is there already, so the attempt goes on as if Pair had
        // succeeded.
        if (!paired.ok() && paired.error != error::alreadyExists) {
            ConnectionAttempt attempt = attemptFor(paired);
            attempt.refusedInput = agent_ ? agent_->refusedInput() : RefusedInput::none;
            return attempt;
        }
        // Bonded now; discovery would only slow the connection down.
        stopDiscovery();
    }
    // After a Pair call the list is out of date and this is null, so Trusted is set. A device
    // already paired and listed as trusted skips that call.
    const sdbus::Properties *listed = listedDevice(device);
    if (!listed || !sdbus::flag(*listed, "Trusted")) {
        const sdbus::Reply trusted =
            callBluez(device.handle, kPropertiesInterface, "Set", left(), [](sd_bus_message *m) {
                // A variant takes its content's signature first and then the value; sd-bus reads a
                // boolean as an int, hence 1 and not true.
                return sd_bus_message_append(m, "ssv", kDeviceInterface, "Trusted", "b", 1);
            });
        if (!trusted.ok())
            return attemptFor(trusted);
    }
    return attemptFor(callBluez(device.handle, kDeviceInterface, "Connect", left()));
}

ClassicBluetooth::Removal SdBusClassicBluetooth::removePairing(const Device &device, Seconds timeLimit)
{
    const sdbus::Reply reply =
        callBluez(adapterPath_, kAdapterInterface, "RemoveDevice", timeLimit,
                  [&](sd_bus_message *m) { return sd_bus_message_append(m, "o", device.handle.c_str()); });
    if (reply.ok())
        return Removal::removed;
    if (reply.error == error::doesNotExist)
        return Removal::deviceGone;
    if (reply.error == error::unknownMethod || reply.error == error::unknownInterface ||
        reply.error == error::unknownObject)
        return Removal::unavailable;
    return Removal::failed;
}

void SdBusClassicBluetooth::registerAgent()
{
    if (agent_)
        return;
    // This question goes to the bus itself and not to BlueZ, so it bypasses callBluez() and leaves
    // the fetched list current.
    const sdbus::Reply owner = bus_.call(kBusService, kBusPath, kBusService, "GetNameOwner", kQuickCall,
                                         [](sd_bus_message *m) { return sd_bus_message_append(m, "s", kService); });
    const char *name = nullptr;
    if (!owner.ok() || sd_bus_message_read_basic(owner.message.get(), 's', &name) <= 0)
        return;
    // The name points into the reply, which lives until this function returns. It is bluetoothd's
    // unique name, not org.bluez.
    agent_ = std::make_unique<SdBusPairingAgent>(name);
    // Exported before RegisterAgent, so that the object exists by the time bluetoothd can call it.
    // If exporting fails, agent_ is emptied and the next pairing tries again.
    if (!agent_->exportOn(bus_.get())) {
        agent_.reset();
        return;
    }
    const sdbus::Reply reply =
        callBluez(kAgentManagerPath, kAgentManagerInterface, "RegisterAgent", kQuickCall, [](sd_bus_message *m) {
            return sd_bus_message_append(m, "os", SdBusPairingAgent::kPath, SdBusPairingAgent::kCapability);
        });
    agentRegistered_ = reply.ok();
}

void SdBusClassicBluetooth::startDiscovery()
{
    // Limits discovery to classic devices. The answer is not checked, so discovery starts even if
    // the filter is refused.
    callBluez(adapterPath_, kAdapterInterface, "SetDiscoveryFilter", kQuickCall,
              [](sd_bus_message *m) { return sd_bus_message_append(m, "a{sv}", 1, "Transport", "s", "bredr"); });
    discovering_ = callBluez(adapterPath_, kAdapterInterface, "StartDiscovery", kQuickCall).ok();
}

void SdBusClassicBluetooth::stopDiscovery()
{
    if (!discovering_)
        return;
    // Cleared before the call, so a stop that fails is not repeated by the destructor.
    discovering_ = false;
    callBluez(adapterPath_, kAdapterInterface, "StopDiscovery", kCleanupCall);
}

} // namespace pellow::bluez
