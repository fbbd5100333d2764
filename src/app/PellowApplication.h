#pragma once

#include "LatePeerLink.h"
#include "core/Preferences.h"
#include "platform/linux/autostart/XdgAutostart.h"
#include "bluetooth/BluetoothPeripheralStore.h"
#include "bluetooth/BluetoothWorkerClient.h"
#include "core/QtClock.h"
#include "platform/linux/avahi/AvahiServiceDiscovery.h"
#include "platform/linux/desktop/DesktopDisplayWaker.h"
#include "platform/linux/desktop/FreedesktopNotificationCenter.h"
#include "platform/linux/desktop/HostComputerName.h"
#include "platform/linux/desktop/LinuxSystemEvents.h"
#include "switching/PellowNotifier.h"
#include "peer/NetworkDeviceStore.h"
#include "switching/DeviceManager.h"

#include <QObject>

#include <memory>

namespace pellow {

// Application mode: creates the long-lived objects in their order at start-up
// and keeps them for the life of the process.
class PellowApplication : public QObject {
    Q_OBJECT
public:
    PellowApplication();
    ~PellowApplication() override;

    // The start-up sequence; runs once.
    void applicationDidFinishLaunching();

    // The one instance, once created.
    static PellowApplication &shared();

    BluetoothPeripheralStore &peripheralStore() { return *peripheralStore_; }
    DeviceManager &deviceManager() { return *deviceManager_; }
    NetworkDeviceStore &networkDeviceStore() { return *networkDeviceStore_; }
    Preferences &preferences() { return preferences_; }

private:
    QtClock clock_;
    Preferences preferences_;
    XdgAutostart autostart_;
    HostComputerName computerName_;
    BluetoothWorkerClient workerClient_;
    LatePeerLink peerLink_;
    std::unique_ptr<BluetoothPeripheralStore> peripheralStore_;
    std::unique_ptr<LinuxSystemEvents> systemEvents_;
    std::unique_ptr<DesktopDisplayWaker> displayWaker_;
    std::unique_ptr<FreedesktopNotificationCenter> notificationCenter_;
    std::unique_ptr<PellowNotifier> notifier_;
    std::unique_ptr<DeviceManager> deviceManager_;
    std::unique_ptr<AvahiServiceDiscovery> discovery_;
    std::unique_ptr<NetworkDeviceStore> networkDeviceStore_;
};

} // namespace pellow
