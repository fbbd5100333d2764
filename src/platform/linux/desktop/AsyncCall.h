#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariant>

#include <functional>
#include <optional>

namespace pellow {

// Sends a method call without waiting. onReply gets the reply or the error
// message, on context's thread; it is dropped when context goes first.
void callAsync(const QDBusConnection &bus, const QDBusMessage &call, QObject *context,
               std::function<void(const QDBusMessage &reply)> onReply);

QDBusMessage propertyGetCall(const QString &service, const QString &path, const QString &interface,
                             const QString &property);

// The value of an org.freedesktop.DBus.Properties.Get reply; nothing for an error.
std::optional<QVariant> propertyValue(const QDBusMessage &reply);

bool isError(const QDBusMessage &reply);
// A readable text for an error reply.
QString errorText(const QDBusMessage &reply);

} // namespace pellow
