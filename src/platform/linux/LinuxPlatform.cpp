#include "platform/linux/LinuxPlatform.h"

#include <QDBusConnection>

namespace pellow {

LinuxPlatform::LinuxPlatform(QObject *context, const QString &executablePath)
    : clock_(context), autostart_(XdgAutostart::defaultEntryPath(), executablePath),
      systemEvents_(QDBusConnection::systemBus(), QDBusConnection::sessionBus(),
                    qEnvironmentVariable("XDG_SESSION_ID")),
      displayWaker_(QDBusConnection::sessionBus()),
      notificationCenter_(QDBusConnection::sessionBus()),
      discovery_(clock_)
{
}

Platform LinuxPlatform::platform()
{
    return {clock_, autostart_, computerName_, systemEvents_, displayWaker_, notificationCenter_, &discovery_};
}

} // namespace pellow
