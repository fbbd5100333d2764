#pragma once

#include "platform/BleTypes.h"
#include "platform/linux/bluez/BluezObjectTree.h"

#include <QObject>

namespace pellow::bluez {

// The Bluetooth LE state of the default adapter, the first in path order:
// powered on or off from Adapter1.Powered; unsupported without an adapter,
// without Low Energy (no LEAdvertisingManager1) or without bluetoothd;
// unauthorized when the bus's policy keeps us out; resetting while
// bluetoothd is away after it had been there.
class BluezLeAdapter : public QObject {
    Q_OBJECT
public:
    explicit BluezLeAdapter(BluezObjectTree &tree, QObject *parent = nullptr);

    BleManagerState state() const { return state_; }
    // The adapter's object path; empty when there is none.
    const QString &path() const { return path_; }

Q_SIGNALS:
    void stateChanged(pellow::BleManagerState state);
    // Another adapter, or none: whatever was registered with the old one is gone.
    void adapterChanged();

private:
    void update();

    BluezObjectTree &tree_;
    BleManagerState state_ = BleManagerState::unknown;
    QString path_;
};

} // namespace pellow::bluez
