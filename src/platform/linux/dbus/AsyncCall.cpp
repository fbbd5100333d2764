/*
 * Wraps QtDBus calls so that the caller's thread never waits: callAsync() sends a message and
 * later hands onReply either the return or an error message. Both arrive as a QDBusMessage, so a
 * callback checks isError() or uses propertyValue() before it trusts the arguments.
 */
#include "platform/linux/dbus/AsyncCall.h"

#include <QDBusError>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>

namespace pellow {

void callAsync(const QDBusConnection &bus, const QDBusMessage &call, QObject *context,
               std::function<void(const QDBusMessage &reply)> onReply, int timeoutMs)
{
    // QtDBus never finishes a call made on a connection that is not there.
    if (!bus.isConnected()) {
        // Queued, so that onReply never runs before callAsync() has returned, even without a bus.
        QMetaObject::invokeMethod(
            context,
            [call, onReply = std::move(onReply)] {
                onReply(call.createErrorReply(QDBusError::Disconnected, QStringLiteral("No D-Bus connection")));
            },
            Qt::QueuedConnection);
        return;
    }
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, timeoutMs), context);
    // With context as the receiver, its destruction cuts the connection; as the watcher's parent,
    // it also deletes the watcher.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context, [watcher, onReply = std::move(onReply)] {
        // Deferred because the watcher is still emitting this signal and its reply is read next.
        watcher->deleteLater();
        onReply(watcher->reply());
    });
}

QDBusMessage propertyGetCall(const QString &service, const QString &path, const QString &interface,
                             const QString &property)
{
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                       QStringLiteral("Get"));
    call << interface << property;
    return call;
}

std::optional<QVariant> propertyValue(const QDBusMessage &reply)
{
    if (isError(reply) || reply.arguments().isEmpty())
        return std::nullopt;
    // Get wraps its result in a D-Bus variant, which has to be unwrapped to reach the plain value.
    return reply.arguments().constFirst().value<QDBusVariant>().variant();
}

bool isError(const QDBusMessage &reply)
{
    return reply.type() != QDBusMessage::ReplyMessage;
}

QString errorText(const QDBusMessage &reply)
{
    return reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage();
}

} // namespace pellow
