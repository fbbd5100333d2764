#pragma once

#include <QByteArray>
#include <QObject>

namespace pellow {

class BluetoothPeripheralStore;
class DeviceManager;
class HotkeyController;
class NetworkDeviceStore;

// What another process may ask of the running instance: show the popover,
// do what the hotkey does, do what "Release" does, or tell the status.
class RemoteCommands : public QObject {
    Q_OBJECT
public:
    RemoteCommands(HotkeyController &hotkey, DeviceManager &deviceManager, const BluetoothPeripheralStore &store,
                   const NetworkDeviceStore &networkDeviceStore, QObject *parent = nullptr);

    // The answer to one command ("OK", or the status as JSON); empty for an unknown one.
    QByteArray run(const QByteArray &command);

Q_SIGNALS:
    void showPopoverRequested();

private:
    HotkeyController &hotkey_;
    DeviceManager &deviceManager_;
    const BluetoothPeripheralStore &store_;
    const NetworkDeviceStore &networkDeviceStore_;
};

} // namespace pellow
