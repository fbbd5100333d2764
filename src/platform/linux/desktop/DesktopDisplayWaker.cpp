/*
 * Wakes the displays by sending a list of D-Bus calls one at a time until one is answered without
 * an error. The constructor builds the messages once and each wake sends them again. wakeDisplay
 * starts at the first entry, and the reply handler in tryFrom moves to the next one only after an
 * error, so the order of the list is the order of preference. The position lives in the handler's
 * capture, so overlapping wakes do not disturb each other.
 */
#include "platform/linux/desktop/DesktopDisplayWaker.h"

#include "platform/linux/dbus/AsyncCall.h"

#include <QDBusVariant>

namespace pellow {

namespace {

QDBusMessage withoutAutoStart(QDBusMessage call)
{
    // Without this the bus would start an activatable service merely to deliver the call.
    call.setAutoStartService(false);
    return call;
}

QDBusMessage simulateUserActivity(const QString &service, const QString &path)
{
    return withoutAutoStart(
        QDBusMessage::createMethodCall(service, path, service, QStringLiteral("SimulateUserActivity")));
}

QDBusMessage turnMutterDisplaysOn()
{
    const QString service = QStringLiteral("org.gnome.Mutter.DisplayConfig");
    QDBusMessage call =
        QDBusMessage::createMethodCall(service, QStringLiteral("/org/gnome/Mutter/DisplayConfig"),
                                       QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
    // PowerSaveMode 0: displays on
    call << service << QStringLiteral("PowerSaveMode") << QVariant::fromValue(QDBusVariant(int(0)));
    return withoutAutoStart(call);
}

} // namespace

DesktopDisplayWaker::DesktopDisplayWaker(const QDBusConnection &sessionBus, QObject *parent)
    : QObject(parent),
      bus_(sessionBus), wakeCalls_{simulateUserActivity(QStringLiteral("org.freedesktop.ScreenSaver"),
                                                        QStringLiteral("/org/freedesktop/ScreenSaver")),
                                   simulateUserActivity(QStringLiteral("org.gnome.ScreenSaver"),
                                                        QStringLiteral("/org/gnome/ScreenSaver")),
                                   turnMutterDisplaysOn()}
{
}

void DesktopDisplayWaker::wakeDisplay()
{
    tryFrom(0);
}

void DesktopDisplayWaker::tryFrom(qsizetype index)
{
    // Ends the chain: when the call at index 2 fails, tryFrom(3) finds no entry left and returns
    // silently.
    if (index >= wakeCalls_.size())
        return;
    callAsync(bus_, wakeCalls_.at(index), this, [this, index](const QDBusMessage &reply) {
        if (isError(reply))
            tryFrom(index + 1);
    });
}

} // namespace pellow
