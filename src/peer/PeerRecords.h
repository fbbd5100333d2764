#pragma once

#include "peer/NetworkDevice.h"

#include <QByteArray>
#include <QMap>
#include <QString>

#include <optional>

namespace pellow {

// Turning discovery results into peer records, and folding records together.

// A resolved service: TXT "id" and "name" first, then the service name read
// as a peer name, then the service name itself; the key of TXT "pk", if any.
NetworkDevice deviceFromBonjour(const QString &serviceName, const std::optional<QMap<QString, QByteArray>> &txt,
                                const QString &host, int port, const QDateTime &now);

// A BLE advertisement; nothing for no name, and for this computer's own.
std::optional<NetworkDevice> deviceFromBle(const std::optional<QString> &advertisedName,
                                           const QString &peripheralIdentifier, const QString &localIdentity,
                                           const QDateTime &now);

bool isLocalDevice(const NetworkDevice &device, const QString &localIdentity);
bool shouldAdoptName(const NetworkDevice &stored, const QString &newName);
// Folds a newer record of the same peer into the stored one (id unchanged).
void merge(NetworkDevice &stored, const NetworkDevice &newer, const QDateTime &now);
bool isSamePeer(const NetworkDevice &saved, const NetworkDevice &other);

} // namespace pellow
