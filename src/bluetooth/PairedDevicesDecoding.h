#pragma once

#include "bluetooth/BluetoothPeripheral.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace pellow {

// The application's reading of the worker's JSON list (WorkerProtocol.h).
struct DecodedPairedDevices {
    QList<BluetoothPeripheral> devices;
    QString error; // empty on success
};

// Members in any order; every element needs all three with their types.
DecodedPairedDevices decodePairedDevices(const QByteArray &json);

} // namespace pellow
