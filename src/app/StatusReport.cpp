#include "app/StatusReport.h"

#include "bluetooth/BluetoothPeripheralStore.h"
#include "peer/NetworkDeviceStore.h"
#include "switching/DeviceManager.h"

#include <QJsonArray>

namespace pellow {

QString ownershipStateName(DeviceOwnershipState state)
{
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
    return QStringLiteral("unknown");
}

QJsonObject statusReport(const DeviceManager &deviceManager, const BluetoothPeripheralStore &store,
                         const NetworkDeviceStore &peerLink)
{
    QJsonArray devices;
    for (const BluetoothPeripheral &device : store.peripherals())
        devices.append(QJsonObject{{QStringLiteral("address"), device.id},
                                   {QStringLiteral("name"), device.name},
                                   {QStringLiteral("connected"), device.isConnected}});
    QJsonValue peer = QJsonValue::Null;
    if (const std::optional<NetworkDevice> saved = peerLink.activePeer())
        peer = QJsonObject{{QStringLiteral("id"), saved->id},
                           {QStringLiteral("name"), saved->name},
                           {QStringLiteral("host"), saved->host ? QJsonValue(*saved->host) : QJsonValue::Null},
                           {QStringLiteral("reachable"), peerLink.isPeerReachable()}};
    return {{QStringLiteral("ownershipState"), ownershipStateName(deviceManager.ownershipState())},
            {QStringLiteral("lastResult"), deviceManager.lastResult()},
            {QStringLiteral("isSwitching"), deviceManager.isSwitching()},
            {QStringLiteral("devices"), devices},
            {QStringLiteral("peer"), peer}};
}

QString formatStatusReport(const QJsonObject &report)
{
    QString text;
    text += QStringLiteral("State: %1%2\n")
                .arg(report.value(QStringLiteral("ownershipState")).toString(),
                     report.value(QStringLiteral("isSwitching")).toBool() ? QStringLiteral(" (switching)")
                                                                          : QString());
    const QString lastResult = report.value(QStringLiteral("lastResult")).toString();
    text += QStringLiteral("Last result: %1\n").arg(lastResult.isEmpty() ? QStringLiteral("-") : lastResult);
    const QJsonArray devices = report.value(QStringLiteral("devices")).toArray();
    text += devices.isEmpty() ? QStringLiteral("Devices: none\n") : QStringLiteral("Devices:\n");
    for (const QJsonValue &value : devices) {
        const QJsonObject device = value.toObject();
        text += QStringLiteral("  %1 (%2): %3\n")
                    .arg(device.value(QStringLiteral("name")).toString(),
                         device.value(QStringLiteral("address")).toString(),
                         device.value(QStringLiteral("connected")).toBool() ? QStringLiteral("connected")
                                                                             : QStringLiteral("disconnected"));
    }
    const QJsonObject peer = report.value(QStringLiteral("peer")).toObject();
    if (peer.isEmpty()) {
        text += QStringLiteral("Peer: none\n");
    } else {
        const QString host = peer.value(QStringLiteral("host")).toString();
        text += QStringLiteral("Peer: %1%2: %3\n")
                    .arg(peer.value(QStringLiteral("name")).toString(),
                         host.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(host),
                         peer.value(QStringLiteral("reachable")).toBool() ? QStringLiteral("reachable")
                                                                           : QStringLiteral("waiting"));
    }
    return text;
}

} // namespace pellow
