#pragma once

#include "bluetooth/BluetoothPeripheral.h"

#include <QList>
#include <QSet>
#include <QString>

namespace pellow::ui {

// The devices the settings page offers: the scanned ones, with every managed
// device added or folded in (the store's name where the scan has only the
// address or "Unknown Device"; connected when either says so), the selected
// first, then the connected, then by name as a file browser orders them.
QList<BluetoothPeripheral> mergePairedDevices(const QList<BluetoothPeripheral> &scanned,
                                              const QList<BluetoothPeripheral> &managed, const QSet<QString> &selected);

} // namespace pellow::ui
