#include "platform/linux/desktop/FreedesktopNotificationCenter.h"

#include "platform/linux/dbus/AsyncCall.h"

namespace pellow {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
// A server that is activatable but not running is started by this call; give
// it the time a start can take before the delivery counts as failed.
constexpr int kNotifyTimeoutMs = 25000;
// The icon installed in the hicolor theme and the desktop entry (pellow.desktop),
// so servers show Pellow's icon and group the notifications under it.
const QString kIconName = QStringLiteral("pellow");
const QString kDesktopEntry = QStringLiteral("pellow");

QDBusMessage busCall(const QString &method)
{
    return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                          QStringLiteral("/org/freedesktop/DBus"),
                                          QStringLiteral("org.freedesktop.DBus"), method);
}

} // namespace

FreedesktopNotificationCenter::FreedesktopNotificationCenter(const QDBusConnection &sessionBus, QObject *parent)
    : QObject(parent), bus_(sessionBus)
{
}

void FreedesktopNotificationCenter::getAuthorizationStatus(std::function<void(AuthorizationStatus status)> completion)
{
    // Nothing was refused without a server: asking then says what is missing.
    findServer([completion = std::move(completion)](bool present) {
        completion(present ? AuthorizationStatus::authorized : AuthorizationStatus::notDetermined);
    });
}

void FreedesktopNotificationCenter::requestAuthorization(std::function<void(bool granted, Error error)> completion)
{
    findServer([completion = std::move(completion)](bool present) {
        if (present)
            completion(true, std::nullopt);
        else
            completion(false, QStringLiteral("No notification service (%1) on the session bus").arg(kService));
    });
}

void FreedesktopNotificationCenter::post(const QString &title, std::function<void(Error error)> completion)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kService, QStringLiteral("/org/freedesktop/Notifications"),
                                                       kService, QStringLiteral("Notify"));
    const QVariantMap hints{{QStringLiteral("sound-name"), QStringLiteral("message-new-instant")},
                            {QStringLiteral("desktop-entry"), kDesktopEntry}};
    // app name, replaces id (0: a new notification), icon, summary, body, actions, hints, expiry (-1: server's default)
    call << QStringLiteral("Pellow") << uint(0) << kIconName << title << QString() << QStringList() << hints << -1;
    callAsync(
        bus_, call, this,
        [completion = std::move(completion)](const QDBusMessage &reply) {
            completion(isError(reply) ? Error(errorText(reply)) : std::nullopt);
        },
        kNotifyTimeoutMs);
}

void FreedesktopNotificationCenter::findServer(std::function<void(bool present)> completion)
{
    QDBusMessage hasOwner = busCall(QStringLiteral("NameHasOwner"));
    hasOwner << kService;
    callAsync(bus_, hasOwner, this, [this, completion = std::move(completion)](const QDBusMessage &reply) {
        if (!isError(reply) && !reply.arguments().isEmpty() && reply.arguments().constFirst().toBool()) {
            completion(true);
            return;
        }
        callAsync(bus_, busCall(QStringLiteral("ListActivatableNames")), this, [completion](const QDBusMessage &names) {
            completion(!isError(names) && !names.arguments().isEmpty() &&
                       names.arguments().constFirst().toStringList().contains(kService));
        });
    });
}

} // namespace pellow
