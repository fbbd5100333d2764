#include "DesktopDisplayWaker.h"

#include "AsyncCall.h"

namespace pellow {

namespace {

QDBusMessage simulateUserActivity(const QString &service, const QString &path)
{
    return QDBusMessage::createMethodCall(service, path, service, QStringLiteral("SimulateUserActivity"));
}

} // namespace

DesktopDisplayWaker::DesktopDisplayWaker(const QDBusConnection &sessionBus, QObject *parent)
    : QObject(parent), bus_(sessionBus)
{
}

void DesktopDisplayWaker::wakeDisplay()
{
    const QDBusMessage freedesktop = simulateUserActivity(QStringLiteral("org.freedesktop.ScreenSaver"),
                                                          QStringLiteral("/org/freedesktop/ScreenSaver"));
    callAsync(bus_, freedesktop, this, [this](const QDBusMessage &reply) {
        if (isError(reply))
            bus_.send(simulateUserActivity(QStringLiteral("org.gnome.ScreenSaver"), QStringLiteral("/org/gnome/ScreenSaver")));
    });
}

} // namespace pellow
