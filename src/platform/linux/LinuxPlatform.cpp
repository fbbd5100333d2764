/*
 * Builds the adapters of one desktop session, choosing the bus for those that need one, and lends
 * them out through references and pointers.
 */
#include "platform/linux/LinuxPlatform.h"

#include "core/Preferences.h"
#include "platform/linux/hotkey/SessionGlobalHotkey.h"

#include <QDBusConnection>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QStandardPaths>

namespace pellow {

// Members are built in the header's declaration order, whatever the order here, so clock_ must
// stay declared before systemEvents_ and discovery_, which receive it.
LinuxPlatform::LinuxPlatform(QObject *context, const QString &executablePath)
    : clock_(context), autostart_(XdgAutostart::defaultEntryPath(), executablePath),
      systemEvents_(QDBusConnection::systemBus(), QDBusConnection::sessionBus(), qEnvironmentVariable("XDG_SESSION_ID"),
                    QStandardPaths::findExecutable("xscreensaver-command"), clock_),
      displayWaker_(QDBusConnection::sessionBus()), notificationCenter_(QDBusConnection::sessionBus()),
      discovery_(clock_),
      hotkey_(makeSessionGlobalHotkey(QProcessEnvironment::systemEnvironment(), QDBusConnection::sessionBus())),
      selfRemoval_(executablePath, {QFileInfo(Preferences::defaultFilePath()).absolutePath()}),
      blePeripheral_(QDBusConnection::systemBus()), bleCentral_(QDBusConnection::systemBus())
{
}

Platform LinuxPlatform::platform()
{
    // Positional, so the order must match Platform's fields. The result refers to members and must
    // not outlive this object.
    return {clock_,      autostart_,      computerName_, systemEvents_, displayWaker_, notificationCenter_,
            &discovery_, &blePeripheral_, &bleCentral_};
}

} // namespace pellow
