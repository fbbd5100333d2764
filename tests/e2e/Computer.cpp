/*
 * Assembles one complete simulated computer around a PellowCore, with its own preferences, worker
 * and platform parts, joined to others through the shared network and airwaves. The constructor
 * fills the platform and the preferences before it creates the core, which receives both.
 */
#include "Computer.h"

#include <algorithm>

namespace pellow::test {

Computer::Computer(int index, const QString &name, const QStringList &devices, Clock &clock, PeerNetwork &network,
                   Airwaves &air)
    : preferences_(dir_.filePath(QStringLiteral("prefs.json"))), worker_(air, index),
      discovery_(network.lan), platform_{clock, loginItem_, names_, events, displays_, notifications, &discovery_}
{
    // Without a BLE network the two manager pointers in platform_ are left alone. The managers
    // belong to this object; platform_ gets plain pointers.
    if (network.air) {
        const QDBusConnection bus = network.air->connection(index);
        blePeripheral_ = std::make_unique<bluez::BluezPeripheralManager>(bus);
        bleCentral_ = std::make_unique<bluez::BluezCentralManager>(bus);
        platform_.blePeripheral = blePeripheral_.get();
        platform_.bleCentral = bleCentral_.get();
    }
    names_.name = name;
    registerDefaults(preferences_);
    // Stored before the core exists, so the core finds its devices and transport mode from the
    // start.
    preferences_.setValue(PreferenceKeys::managedDeviceAddresses, devices);
    preferences_.setValue(PreferenceKeys::transportMode, network.transportMode);
    core_ = std::make_unique<PellowCore>(platform_, preferences_, worker_);
    // Joins the list last, when core_ is set, because workerRunsUnderWay() uses the core of every
    // listed computer.
    all_.append(this);
}

Computer::~Computer()
{
    all_.removeOne(this);
}

// Looks at all living computers, so queued work on any one of them gives true.
bool Computer::workerRunsUnderWay()
{
    return std::any_of(all_.begin(), all_.end(),
                       [](Computer *computer) { return computer->core_->peripheralStore().hasQueuedWork(); });
}

// Takes the first discovered device with this name. False means that none has been discovered so
// far, and the saved peer stays as it was.
bool Computer::savePeerNamed(const QString &name)
{
    for (const NetworkDevice &device : networkDeviceStore().discoveredNetworkDevices())
        if (device.name == name) {
            networkDeviceStore().setPeer(device);
            return true;
        }
    return false;
}

} // namespace pellow::test
