/*
 * Tracks the owner of a bus name from two sources, the watcher's change signals and one
 * GetNameOwner call. Both feed apply(), which stores the owner and emits a signal only for a first
 * result or a real change.
 */
#include "platform/linux/dbus/BusNameOwner.h"

#include "platform/linux/dbus/AsyncCall.h"

namespace pellow {

BusNameOwner::BusNameOwner(const QDBusConnection &bus, const QString &name, QObject *parent)
    : QObject(parent), name_(name), watcher_(name, bus, QDBusServiceWatcher::WatchForOwnerChange)
{
    // Connected before the question is sent, so a change in between is not missed.
    connect(&watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &, const QString &, const QString &newOwner) { apply(newOwner); });

    QDBusMessage call =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetNameOwner"));
    call << name;
    // The answer and the owner-change signals come from the bus in order, so
    // whichever arrives last is the current state.
    callAsync(bus, call, this, [this](const QDBusMessage &reply) {
        apply(isError(reply) || reply.arguments().isEmpty() ? QString() : reply.arguments().constFirst().toString());
    });
}

bool BusNameOwner::isOwner(const QDBusMessage &message) const
{
    return isPresent() && message.service() == owner_;
}

void BusNameOwner::apply(const QString &owner)
{
    // An empty first answer equals the initial owner_, so without this flag missingAtStart() would
    // never be emitted.
    const bool first = !resolved_;
    resolved_ = true;
    if (owner == owner_ && !first)
        return;
    // Stored before emitting, so slots already see the new state in isPresent() and isOwner().
    owner_ = owner;
    if (!owner_.isEmpty())
        Q_EMIT appeared();
    else if (first)
        Q_EMIT missingAtStart();
    else
        Q_EMIT vanished();
}

} // namespace pellow
