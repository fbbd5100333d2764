/*
 * Gathers the state of the device manager and the two stores into one JSON object, read afresh on
 * each call. formatStatusReport() looks the values up by these key names, so a key renamed here
 * must be renamed there as well.
 */
#include "app/StatusReport.h"

#include "bluetooth/BluetoothPeripheralStore.h"
#include "peer/NetworkDeviceStore.h"
#include "switching/DeviceManager.h"

#include <QJsonArray>

namespace pellow {

QString ownershipStateName(DeviceOwnershipState state)
{
    // There is no default label, so a compiler that warns about unhandled enumerators can point
    // out a state added later.
    switch (state) {
    case DeviceOwnershipState::unknown:
        return QStringLiteral("unknown");
    case DeviceOwnershipState::thisMac:
        return QStringLiteral("thisMac");
    case DeviceOwnershipState::partiallyThisMac:
        return QStringLiteral("partiallyThisMac");
    case DeviceOwnershipState::otherMac:
        return QStringLiteral("otherMac");
    case DeviceOwnershipState::released:
        return QStringLiteral("released");
    case DeviceOwnershipState::switchingToThisMac:
        return QStringLiteral("switchingToThisMac");
    case DeviceOwnershipState::releasing:
        return QStringLiteral("releasing");
    case DeviceOwnershipState::failed:
        return QStringLiteral("failed");
    }
    // Reached only by a value that is none of the enumerators.
    return QStringLiteral("unknown");
}

QJsonObject statusReport(const DeviceManager &deviceManager, const BluetoothPeripheralStore &store,
                         const NetworkDeviceStore &networkDeviceStore)
{
    QJsonArray devices;
    for (const BluetoothPeripheral &device : store.peripherals())
        devices.append(QJsonObject{{QStringLiteral("address"), device.id},
                                   {QStringLiteral("name"), device.name},
                                   {QStringLiteral("connected"), device.isConnected}});
    // Starting from null keeps the key in the report even when no peer is saved.
    QJsonValue peer = QJsonValue::Null;
    // A saved peer without a host still gives an object, with null for host alone. Whether it is
    // reachable comes from the store, not from the saved record.
    if (const std::optional<NetworkDevice> saved = networkDeviceStore.activePeer())
        peer = QJsonObject{{QStringLiteral("id"), saved->id},
                           {QStringLiteral("name"), saved->name},
                           {QStringLiteral("host"), saved->host ? QJsonValue(*saved->host) : QJsonValue::Null},
                           {QStringLiteral("reachable"), networkDeviceStore.isPeerReachable()}};
    // Strings go in as they are; escaping for the terminal happens in formatStatusReport().
    return {{QStringLiteral("ownershipState"), ownershipStateName(deviceManager.ownershipState())},
            {QStringLiteral("lastResult"), deviceManager.lastResult()},
            {QStringLiteral("isSwitching"), deviceManager.isSwitching()},
            {QStringLiteral("devices"), devices},
            {QStringLiteral("peer"), peer}};
}

} // namespace pellow
