#pragma once

#include "peer/NetworkDevice.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <variant>

namespace pellow {

// The saved peer list as stored: a JSON array of objects with the keys "id",
// "name", "host", "port", "lastUpdated", "isActive", "lastReachableAt"; the
// optional ones left out when empty; dates in seconds since 2001-01-01 UTC.
QByteArray encodeNetworkDevices(const QList<NetworkDevice> &devices);

// The list, or the text of what made it unreadable.
std::variant<QList<NetworkDevice>, QString> decodeNetworkDevices(const QByteArray &json);

} // namespace pellow
