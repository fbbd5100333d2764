#pragma once

#include "platform/SystemEvents.h"
#include "platform/linux/dbus/BusNameOwner.h"
#include "platform/linux/desktop/DisplayPowerMonitor.h"
#include "platform/linux/desktop/ScreenLockMonitor.h"
#include "platform/linux/desktop/SleepMonitor.h"

#include <QDBusConnection>

namespace pellow {

// The session events of a Linux desktop: sleep and wake from logind (holding
// a sleep delay inhibitor), lock and unlock from logind's session, the
// screensaver and xscreensaver, display sleep and wake where the desktop reports them.
// Nothing here blocks; missing services are logged once and leave the rest working.
//
// Production: LinuxSystemEvents(QDBusConnection::systemBus(), QDBusConnection::sessionBus(),
//                               qEnvironmentVariable("XDG_SESSION_ID"),
//                               QStandardPaths::findExecutable("xscreensaver-command"), clock)
class LinuxSystemEvents final : public SystemEvents {
    Q_OBJECT
public:
    // sessionId: this process's logind session, or empty to look it up by process id.
    // xscreensaverCommand: the xscreensaver-command program, or empty when it is not installed.
    LinuxSystemEvents(const QDBusConnection &systemBus, const QDBusConnection &sessionBus, const QString &sessionId,
                      const QString &xscreensaverCommand, Clock &clock, QObject *parent = nullptr);

    // Lets a pending system sleep go ahead (closes the inhibitor; it is taken
    // again after wake). Call it when the release for sleep has ended, or at
    // once when there is nothing to release. Does nothing while no sleep is pending.
    void allowSleep() override;

private:
    BusNameOwner logind_;
    SleepMonitor sleep_;
    ScreenLockMonitor lock_;
    DisplayPowerMonitor displays_;
};

} // namespace pellow
