#pragma once

#include "app/UserInterface.h"

#include <QDBusConnection>
#include <QObject>
#include <QSystemTrayIcon>

#include <memory>

namespace pellow {
class BluetoothPeripheralStore;
class DeviceManager;
class NetworkDeviceStore;
class PellowApplication;
} // namespace pellow

namespace pellow::ui {

class MenuPopoverView;
class Popover;
class StatusItem;

// The tray icon and its popover. The icon's symbol follows the state as it
// changes, from the signals of the device manager and the store, so nothing
// wakes while nothing changes; a left click shows the popover, a right click
// shows or closes it. Logs to "AppDelegate".
class AppDelegate final : public QObject, public UserInterface {
    Q_OBJECT
public:
    AppDelegate(BluetoothPeripheralStore &store, DeviceManager &deviceManager, NetworkDeviceStore &networkDeviceStore,
                const QDBusConnection &sessionBus);
    ~AppDelegate() override;

    void showPopover() override;
    void updateStatusIcon();
    void statusItemClicked(QSystemTrayIcon::ActivationReason reason);

    StatusItem &statusItem() const { return *statusItem_; }
    Popover &popover() const { return *popover_; }
    MenuPopoverView &view() const { return *view_; }

Q_SIGNALS:
    // "Quit" in the popover.
    void terminateRequested();

private:
    void setupStatusItem();
    void setupPopover();

    BluetoothPeripheralStore &store_;
    DeviceManager &deviceManager_;
    NetworkDeviceStore &networkDeviceStore_;
    QDBusConnection sessionBus_;
    StatusItem *statusItem_ = nullptr;
    MenuPopoverView *view_ = nullptr;
    std::unique_ptr<Popover> popover_;
};

// Application mode's user interface, on the application's long-lived
// objects, with the settings page in its popover; "Quit" ends the event loop.
std::unique_ptr<UserInterface> makeAppDelegate(PellowApplication &application);

} // namespace pellow::ui
