#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariant>

#include <functional>
#include <optional>

namespace pellow {

// QtDBus waits 25 s by default; desktop services answer at once or not at all.
inline constexpr int kCallTimeoutMs = 5000;

// Sends a method call without waiting. onReply gets the reply or the error
// message, on context's thread; it is dropped when context goes first.
void callAsync(const QDBusConnection &bus, const QDBusMessage &call, QObject *context,
               std::function<void(const QDBusMessage &reply)> onReply, int timeoutMs = kCallTimeoutMs);

QDBusMessage propertyGetCall(const QString &service, const QString &path, const QString &interface,
                             const QString &property);

// The value of an org.freedesktop.DBus.Properties.Get reply; nothing for an error.
std::optional<QVariant> propertyValue(const QDBusMessage &reply);

bool isError(const QDBusMessage &reply);
// A readable text for an error reply.
QString errorText(const QDBusMessage &reply);

} // namespace pellow
