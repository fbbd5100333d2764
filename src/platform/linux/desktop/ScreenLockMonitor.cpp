#include "ScreenLockMonitor.h"

#include "AsyncCall.h"
#include "LogindNames.h"
#include "core/Log.h"

#include <QDBusObjectPath>

#include <algorithm>
#include <unistd.h>

namespace pellow {

namespace {

const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kLockedHint = QStringLiteral("LockedHint");

QDBusMessage managerCall(const QString &method, const QVariant &argument)
{
    QDBusMessage call = QDBusMessage::createMethodCall(logind::service, logind::managerPath,
                                                       logind::managerInterface, method);
    call << argument;
    return call;
}

} // namespace

ScreenLockMonitor::ScreenLockMonitor(const QDBusConnection &systemBus, BusNameOwner &logind,
                                     const QString &sessionId, const QDBusConnection &sessionBus, QObject *parent)
    : QObject(parent),
      systemBus_(systemBus),
      sessionBus_(sessionBus),
      logind_(logind),
      sessionId_(sessionId),
      freedesktopScreenSaver_(sessionBus, screenSaverName(FreedesktopScreenSaver).service),
      gnomeScreenSaver_(sessionBus, screenSaverName(GnomeScreenSaver).service)
{
    connect(&logind_, &BusNameOwner::appeared, this, [this] {
        QList<QDBusMessage> lookups;
        if (!sessionId_.isEmpty())
            lookups << managerCall(QStringLiteral("GetSession"), sessionId_);
        lookups << managerCall(QStringLiteral("GetSessionByPID"), QVariant::fromValue(uint(::getpid())));
        // A process started by the user's service manager is in no session: take the user's graphical one.
        lookups << managerCall(QStringLiteral("GetSession"), QStringLiteral("auto"));
        findSession(lookups);
    });
    connect(&logind_, &BusNameOwner::vanished, this, [this] { update(Session, false, false); });

    for (const Source source : {FreedesktopScreenSaver, GnomeScreenSaver})
        watchScreenSaver(source);
}

void ScreenLockMonitor::watchScreenSaver(Source source)
{
    BusNameOwner &owner = screenSaverOwner(source);
    connect(&owner, &BusNameOwner::appeared, this, [this, source] { readScreenSaver(source); });
    connect(&owner, &BusNameOwner::vanished, this, [this, source] { update(source, false, false); });
    sessionBus_.connect(QString(), QString(), screenSaverName(source).service, QStringLiteral("ActiveChanged"), this,
                        SLOT(onActiveChanged(bool, QDBusMessage)));
}

const ScreenLockMonitor::ScreenSaverName &ScreenLockMonitor::screenSaverName(Source source)
{
    static const ScreenSaverName freedesktop{QStringLiteral("org.freedesktop.ScreenSaver"),
                                             QStringLiteral("/org/freedesktop/ScreenSaver")};
    static const ScreenSaverName gnome{QStringLiteral("org.gnome.ScreenSaver"),
                                       QStringLiteral("/org/gnome/ScreenSaver")};
    return source == GnomeScreenSaver ? gnome : freedesktop;
}

BusNameOwner &ScreenLockMonitor::screenSaverOwner(Source source)
{
    return source == GnomeScreenSaver ? gnomeScreenSaver_ : freedesktopScreenSaver_;
}

void ScreenLockMonitor::findSession(QList<QDBusMessage> lookups)
{
    if (lookups.isEmpty()) {
        log::info(log::DeviceManager, "No login session found for Pellow; screen lock comes from the screensaver only");
        return;
    }
    const QDBusMessage call = lookups.takeFirst();
    callAsync(systemBus_, call, this, [this, lookups](const QDBusMessage &reply) {
        if (isError(reply) || reply.arguments().isEmpty()) {
            findSession(lookups);
            return;
        }
        watchSession(reply.arguments().constFirst().value<QDBusObjectPath>().path());
    });
}

void ScreenLockMonitor::watchSession(const QString &path)
{
    const char *slot = SLOT(onSessionPropertiesChanged(QString, QVariantMap, QStringList, QDBusMessage));
    if (path != sessionPath_) {
        if (!sessionPath_.isEmpty())
            systemBus_.disconnect(QString(), sessionPath_, kPropertiesInterface, QStringLiteral("PropertiesChanged"),
                                  this, slot);
        sessionPath_ = path;
        systemBus_.connect(QString(), sessionPath_, kPropertiesInterface, QStringLiteral("PropertiesChanged"), this,
                           slot);
    }
    readLockedHint(false);
}

void ScreenLockMonitor::readLockedHint(bool announce)
{
    callAsync(systemBus_, propertyGetCall(logind::service, sessionPath_, logind::sessionInterface, kLockedHint), this,
              [this, announce](const QDBusMessage &reply) {
                  if (const auto value = propertyValue(reply))
                      update(Session, value->toBool(), announce);
              });
}

void ScreenLockMonitor::readScreenSaver(Source source)
{
    const ScreenSaverName &name = screenSaverName(source);
    const QDBusMessage call =
        QDBusMessage::createMethodCall(name.service, name.path, name.service, QStringLiteral("GetActive"));
    callAsync(sessionBus_, call, this, [this, source](const QDBusMessage &reply) {
        if (!isError(reply) && !reply.arguments().isEmpty())
            update(source, reply.arguments().constFirst().toBool(), false);
    });
}

void ScreenLockMonitor::onSessionPropertiesChanged(const QString &interface, const QVariantMap &changed,
                                                   const QStringList &invalidated, const QDBusMessage &message)
{
    if (!logind_.isOwner(message) || interface != logind::sessionInterface)
        return;
    if (const auto it = changed.constFind(kLockedHint); it != changed.cend())
        update(Session, it->toBool(), true);
    else if (invalidated.contains(kLockedHint))
        readLockedHint(true);
}

void ScreenLockMonitor::onActiveChanged(bool active, const QDBusMessage &message)
{
    const Source source =
        message.interface() == screenSaverName(GnomeScreenSaver).service ? GnomeScreenSaver : FreedesktopScreenSaver;
    if (screenSaverOwner(source).isOwner(message))
        update(source, active, true);
}

void ScreenLockMonitor::update(Source source, bool active, bool announce)
{
    active_[source] = active;
    const bool nowLocked = std::any_of(active_.cbegin(), active_.cend(), [](bool a) { return a; });
    if (nowLocked == locked_)
        return;
    locked_ = nowLocked;
    if (!announce)
        return;
    if (locked_)
        Q_EMIT locked();
    else
        Q_EMIT unlocked();
}

} // namespace pellow
