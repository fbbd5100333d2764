#pragma once

#include "platform/linux/dbus/BusNameOwner.h"
#include "platform/linux/desktop/ScreenLockState.h"
#include "platform/linux/desktop/XScreenSaverWatch.h"

#include <QDBusConnection>
#include <QObject>
#include <QVariantMap>

#include <array>
#include <memory>

namespace pellow {

// Whether the screen is locked, from our logind session (its Lock and Unlock
// signals and LockedHint), from the desktop's screensaver and from
// xscreensaver's watch. Each source only translates; ScreenLockState merges them.
class ScreenLockMonitor : public QObject {
    Q_OBJECT
public:
    // sessionId: $XDG_SESSION_ID, or empty to look the session up by process.
    // xscreensaverCommand: the xscreensaver-command program, or empty.
    ScreenLockMonitor(const QDBusConnection &systemBus, BusNameOwner &logind, const QString &sessionId,
                      const QDBusConnection &sessionBus, const QString &xscreensaverCommand, Clock &clock,
                      QObject *parent = nullptr);

Q_SIGNALS:
    void locked();
    void unlocked();

private Q_SLOTS:
    void onSessionPropertiesChanged(const QString &interface, const QVariantMap &changed,
                                    const QStringList &invalidated, const QDBusMessage &message);
    void onActiveChanged(bool active, const QDBusMessage &message);
    void onSessionLock(const QDBusMessage &message);
    void onSessionUnlock(const QDBusMessage &message);

private:
    enum Source { Session, FreedesktopScreenSaver, GnomeScreenSaver, GnomeShellScreenShield, SourceCount };
    static constexpr int kFirstScreenSaver = FreedesktopScreenSaver;
    struct ScreenSaverName {
        QString service;
        QString interface;
        QString path;
    };
    static const ScreenSaverName &screenSaverName(Source source);
    static QString sourceName(Source source);
    BusNameOwner &screenSaverOwner(Source source);
    void watchScreenSaver(Source source);

    void findSession(QList<QDBusMessage> lookups);
    void watchSession(const QString &path);
    void readLockedHint(bool announce);
    void readScreenSaver(Source source);
    void followSession(const QString &path, bool follow);

    QDBusConnection systemBus_;
    QDBusConnection sessionBus_;
    BusNameOwner &logind_;
    QString sessionId_;
    QString sessionPath_;
    std::array<std::unique_ptr<BusNameOwner>, SourceCount - kFirstScreenSaver> screenSaverOwners_;
    ScreenLockState state_;
    XScreenSaverWatch xscreensaver_;
};

} // namespace pellow
