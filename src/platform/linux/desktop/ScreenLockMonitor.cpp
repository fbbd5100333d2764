/*
 * Merges several sources of screen lock news, logind's session, three screensaver names and
 * xscreensaver, into one locked and one unlocked signal. Each source feeds state_ under its own
 * name: live changes go in through report, first reads through readAtStart, lock and unlock
 * requests through request, and a lost service through vanished. For logind the session's object
 * path has to be found first, by a chain of asynchronous lookups, before its signals can be
 * followed. The screensavers are hooked by interface, and the sender of a signal decides which
 * source it counts for.
 */
#include "platform/linux/desktop/ScreenLockMonitor.h"

#include "core/Log.h"
#include "platform/linux/dbus/AsyncCall.h"
#include "platform/linux/desktop/LogindNames.h"

#include <QDBusObjectPath>

#include <unistd.h>

namespace pellow {

namespace {

const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kLockedHint = QStringLiteral("LockedHint");

QDBusMessage managerCall(const QString &method, const QVariant &argument)
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(logind::service, logind::managerPath, logind::managerInterface, method);
    call << argument;
    return call;
}

} // namespace

ScreenLockMonitor::ScreenLockMonitor(const QDBusConnection &systemBus, BusNameOwner &logind, const QString &sessionId,
                                     const QDBusConnection &sessionBus, const QString &xscreensaverCommand,
                                     Clock &clock, QObject *parent)
    : QObject(parent), systemBus_(systemBus), sessionBus_(sessionBus), logind_(logind), sessionId_(sessionId),
      xscreensaver_(xscreensaverCommand, clock)
{
    connect(&state_, &ScreenLockState::locked, this, &ScreenLockMonitor::locked);
    connect(&state_, &ScreenLockState::unlocked, this, &ScreenLockMonitor::unlocked);

    // Runs whenever logind appears, so the session is looked up afresh each time. With a session
    // id there are three lookups, without one two, from the most specific to the most general.
    connect(&logind_, &BusNameOwner::appeared, this, [this] {
        QList<QDBusMessage> lookups;
        if (!sessionId_.isEmpty())
            lookups << managerCall(QStringLiteral("GetSession"), sessionId_);
        // The cast matters: GetSessionByPID takes an unsigned 32-bit argument, and a plain int
        // would be sent with a different D-Bus type.
        lookups << managerCall(QStringLiteral("GetSessionByPID"), QVariant::fromValue(uint(::getpid())));
        // A process started by the user's service manager is in no session: take the user's graphical one.
        lookups << managerCall(QStringLiteral("GetSession"), QStringLiteral("auto"));
        findSession(lookups);
    });
    connect(&logind_, &BusNameOwner::vanished, this, [this] { state_.vanished(sourceName(Session)); });

    const QString xscreensaver = QStringLiteral("xscreensaver");
    connect(&xscreensaver_, &XScreenSaverWatch::lockChanged, this,
            [this, xscreensaver](bool locked) { state_.report(xscreensaver, locked); });
    connect(&xscreensaver_, &XScreenSaverWatch::gone, this, [this, xscreensaver] { state_.vanished(xscreensaver); });
    // Started after its signals are connected, so that no early report is lost.
    xscreensaver_.start();

    QStringList interfaces;
    // Creates each owner before ActiveChanged is hooked, because screenSaverOwner dereferences
    // these pointers without a check.
    for (int source = kFirstScreenSaver; source < SourceCount; ++source) {
        watchScreenSaver(Source(source));
        const QString &interface = screenSaverName(Source(source)).interface;
        // The two GNOME entries share org.gnome.ScreenSaver, which therefore goes into the list
        // once.
        if (!interfaces.contains(interface))
            interfaces << interface;
    }
    // One hook per interface: the sender tells which screensaver spoke.
    for (const QString &interface : interfaces)
        sessionBus_.connect(QString(), QString(), interface, QStringLiteral("ActiveChanged"), this,
                            SLOT(onActiveChanged(bool, QDBusMessage)));
}

void ScreenLockMonitor::watchScreenSaver(Source source)
{
    // The array holds screensavers only, so its index is the source less kFirstScreenSaver.
    auto &owner = screenSaverOwners_[source - kFirstScreenSaver];
    owner = std::make_unique<BusNameOwner>(sessionBus_, screenSaverName(source).service);
    connect(owner.get(), &BusNameOwner::appeared, this, [this, source] {
        readScreenSaver(source);
        // xscreensaver's own helper takes this name when xscreensaver starts.
        if (source == FreedesktopScreenSaver)
            xscreensaver_.start();
    });
    connect(owner.get(), &BusNameOwner::vanished, this, [this, source] { state_.vanished(sourceName(source)); });
}

const ScreenLockMonitor::ScreenSaverName &ScreenLockMonitor::screenSaverName(Source source)
{
    // The entries must stand in the order of the Source values from kFirstScreenSaver on, since
    // they are looked up by position.
    static const std::array<ScreenSaverName, SourceCount - kFirstScreenSaver> names{{
        {QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("org.freedesktop.ScreenSaver"),
         QStringLiteral("/org/freedesktop/ScreenSaver")},
        {QStringLiteral("org.gnome.ScreenSaver"), QStringLiteral("org.gnome.ScreenSaver"),
         QStringLiteral("/org/gnome/ScreenSaver")},
        // GNOME Shell itself: its org.gnome.ScreenSaver name belongs to a proxy
        // that D-Bus starts only on demand, while the shell signals under this one.
        {QStringLiteral("org.gnome.Shell.ScreenShield"), QStringLiteral("org.gnome.ScreenSaver"),
         QStringLiteral("/org/gnome/ScreenSaver")},
    }};
    return names[source - kFirstScreenSaver];
}

// The key for a source in state_. It uses the service and not the interface, because two entries
// have the same interface and would otherwise overwrite each other. Reports and vanished must use
// the same key, or a lock would outlast its source.
QString ScreenLockMonitor::sourceName(Source source)
{
    return source == Session ? QStringLiteral("logind") : screenSaverName(source).service;
}

BusNameOwner &ScreenLockMonitor::screenSaverOwner(Source source)
{
    return *screenSaverOwners_[source - kFirstScreenSaver];
}

// Tries the first lookup and hands the rest to the reply handler, which calls this again after an
// error or an empty reply. The list shrinks by one each time, so the chain ends at the first
// session found or with the log message.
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
    // When logind comes back with the same session path the hooks are still in place and only the
    // hint is read again. For another path the old hooks go first, so that the former session no
    // longer counts.
    if (path != sessionPath_) {
        if (!sessionPath_.isEmpty())
            followSession(sessionPath_, false);
        sessionPath_ = path;
        followSession(sessionPath_, true);
    }
    // Read after the hooks are set: a change that comes after the read then arrives as a signal.
    readLockedHint(false);
}

void ScreenLockMonitor::followSession(const QString &path, bool follow)
{
    // One helper for both directions, because disconnect removes a hook only when given the same
    // arguments as connect.
    const auto hook = [&](const QString &interface, const QString &name, const char *slot) {
        if (follow)
            systemBus_.connect(QString(), path, interface, name, this, slot);
        else
            systemBus_.disconnect(QString(), path, interface, name, this, slot);
    };
    hook(kPropertiesInterface, QStringLiteral("PropertiesChanged"),
         SLOT(onSessionPropertiesChanged(QString, QVariantMap, QStringList, QDBusMessage)));
    hook(logind::sessionInterface, QStringLiteral("Lock"), SLOT(onSessionLock(QDBusMessage)));
    hook(logind::sessionInterface, QStringLiteral("Unlock"), SLOT(onSessionUnlock(QDBusMessage)));
}

// With announce the value counts as a change that just happened, without it as the state found at
// start. An error reply leaves the state as it was.
void ScreenLockMonitor::readLockedHint(bool announce)
{
    callAsync(systemBus_, propertyGetCall(logind::service, sessionPath_, logind::sessionInterface, kLockedHint), this,
              [this, announce](const QDBusMessage &reply) {
                  if (const auto value = propertyValue(reply)) {
                      if (announce)
                          state_.report(sourceName(Session), value->toBool());
                      else
                          state_.readAtStart(sourceName(Session), value->toBool());
                  }
              });
}

void ScreenLockMonitor::readScreenSaver(Source source)
{
    const ScreenSaverName &name = screenSaverName(source);
    const QDBusMessage call =
        QDBusMessage::createMethodCall(name.service, name.path, name.interface, QStringLiteral("GetActive"));
    // A screensaver that answers GetActive with an error contributes nothing here; its
    // ActiveChanged signals still count.
    callAsync(sessionBus_, call, this, [this, source](const QDBusMessage &reply) {
        if (!isError(reply) && !reply.arguments().isEmpty())
            state_.readAtStart(sourceName(source), reply.arguments().constFirst().toBool());
    });
}

void ScreenLockMonitor::onSessionPropertiesChanged(const QString &interface, const QVariantMap &changed,
                                                   const QStringList &invalidated, const QDBusMessage &message)
{
    // The hook accepts any sender, so the owner is checked here. The interface check is needed
    // because PropertiesChanged names the interface it speaks for in its first argument.
    if (!logind_.isOwner(message) || interface != logind::sessionInterface)
        return;
    // The hint may come with the signal or be marked invalidated without a value; then it is read,
    // and still announced as a change.
    if (const auto it = changed.constFind(kLockedHint); it != changed.cend())
        state_.report(sourceName(Session), it->toBool());
    else if (invalidated.contains(kLockedHint))
        readLockedHint(true);
}

void ScreenLockMonitor::onActiveChanged(bool active, const QDBusMessage &message)
{
    for (int source = kFirstScreenSaver; source < SourceCount; ++source) {
        // Both tests are needed: a signal on org.gnome.ScreenSaver fits two sources by interface,
        // and the owner of the sending connection tells them apart.
        if (screenSaverName(Source(source)).interface == message.interface() &&
            screenSaverOwner(Source(source)).isOwner(message))
            state_.report(sourceName(Source(source)), active);
    }
}

void ScreenLockMonitor::onSessionLock(const QDBusMessage &message)
{
    // logind's Lock signal asks the session to lock and does not say that it is locked, hence
    // request and not report. The same holds for Unlock.
    if (logind_.isOwner(message))
        state_.request(sourceName(Session), true);
}

void ScreenLockMonitor::onSessionUnlock(const QDBusMessage &message)
{
    if (logind_.isOwner(message))
        state_.request(sourceName(Session), false);
}

} // namespace pellow
