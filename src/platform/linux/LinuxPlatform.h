#pragma once

#include "platform/Platform.h"
#include "core/QtClock.h"
#include "platform/linux/autostart/XdgAutostart.h"
#include "platform/linux/avahi/AvahiServiceDiscovery.h"
#include "platform/linux/desktop/DesktopDisplayWaker.h"
#include "platform/linux/desktop/FreedesktopNotificationCenter.h"
#include "platform/linux/desktop/HostComputerName.h"
#include "platform/linux/desktop/LinuxSystemEvents.h"

namespace pellow {

// The adapters of a Linux desktop session: the user's session and system
// buses, logind, the desktop's screensaver and notification services, Avahi
// and XDG autostart for this executable.
class LinuxPlatform {
public:
    // context: the QObject the clock's timers live on.
    LinuxPlatform(QObject *context, const QString &executablePath);

    Platform platform();

private:
    QtClock clock_;
    XdgAutostart autostart_;
    HostComputerName computerName_;
    LinuxSystemEvents systemEvents_;
    DesktopDisplayWaker displayWaker_;
    FreedesktopNotificationCenter notificationCenter_;
    AvahiServiceDiscovery discovery_;
};

} // namespace pellow
