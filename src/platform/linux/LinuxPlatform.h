#pragma once

#include "core/QtClock.h"
#include "platform/GlobalHotkey.h"
#include "platform/Platform.h"
#include "platform/linux/autostart/XdgAutostart.h"
#include "platform/linux/avahi/AvahiServiceDiscovery.h"
#include "platform/linux/bluez/BluezCentralManager.h"
#include "platform/linux/bluez/BluezPeripheralManager.h"
#include "platform/linux/desktop/DesktopDisplayWaker.h"
#include "platform/linux/desktop/FreedesktopNotificationCenter.h"
#include "platform/linux/desktop/HostComputerName.h"
#include "platform/linux/desktop/LinuxSystemEvents.h"
#include "platform/linux/uninstall/LinuxSelfRemoval.h"

#include <memory>

namespace pellow {

// The adapters of a Linux desktop session: the user's session and system
// buses, logind, the desktop's screensaver and notification services, Avahi,
// BlueZ's Bluetooth LE and XDG autostart for this executable; the hotkey service of the session
// and the removal of this installation.
class LinuxPlatform {
public:
    // context: the QObject the clock's timers live on.
    LinuxPlatform(QObject *context, const QString &executablePath);

    Platform platform();
    GlobalHotkey &globalHotkey() { return *hotkey_; }
    SelfRemoval &selfRemoval() { return selfRemoval_; }

private:
    QtClock clock_;
    XdgAutostart autostart_;
    HostComputerName computerName_;
    LinuxSystemEvents systemEvents_;
    DesktopDisplayWaker displayWaker_;
    FreedesktopNotificationCenter notificationCenter_;
    AvahiServiceDiscovery discovery_;
    std::unique_ptr<GlobalHotkey> hotkey_;
    LinuxSelfRemoval selfRemoval_;
    bluez::BluezPeripheralManager blePeripheral_;
    bluez::BluezCentralManager bleCentral_;
};

} // namespace pellow
