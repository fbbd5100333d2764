#pragma once

#include <QList>
#include <QString>

namespace pellow {

// One managed or paired Bluetooth device; the address text is its identity.
struct BluetoothPeripheral {
    QString id;
    QString name;
    bool isConnected = false;

    bool operator==(const BluetoothPeripheral &) const = default;
};

enum class ConnectionStatus { allConnected, allDisconnected, partial };

} // namespace pellow
