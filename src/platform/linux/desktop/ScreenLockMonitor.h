#pragma once

#include "platform/linux/dbus/BusNameOwner.h"

#include <QDBusConnection>
#include <QObject>
#include <QVariantMap>

#include <array>
#include <memory>

namespace pellow {

// Whether the screen is locked, from logind's LockedHint of our session and
// from the desktop's screensaver. The sources overlap, so one lock is reported
// once: locked while any source says so, unlocked when none does.
class ScreenLockMonitor : public QObject {
    Q_OBJECT
public:
    // sessionId: $XDG_SESSION_ID, or empty to look the session up by process.
    ScreenLockMonitor(const QDBusConnection &systemBus, BusNameOwner &logind, const QString &sessionId,
                      const QDBusConnection &sessionBus, QObject *parent = nullptr);

Q_SIGNALS:
    void locked();
    void unlocked();

private Q_SLOTS:
    void onSessionPropertiesChanged(const QString &interface, const QVariantMap &changed,
                                    const QStringList &invalidated, const QDBusMessage &message);
    void onActiveChanged(bool active, const QDBusMessage &message);

private:
    enum Source { Session, FreedesktopScreenSaver, GnomeScreenSaver, GnomeShellScreenShield, SourceCount };
    static constexpr int kFirstScreenSaver = FreedesktopScreenSaver;
    struct ScreenSaverName {
        QString service;
        QString interface;
        QString path;
    };
    static const ScreenSaverName &screenSaverName(Source source);
    BusNameOwner &screenSaverOwner(Source source);
    void watchScreenSaver(Source source);

    void findSession(QList<QDBusMessage> lookups);
    void watchSession(const QString &path);
    void readLockedHint(bool announce);
    void readScreenSaver(Source source);
    // announce: a change the source reported as it happened, as opposed to a state read at start.
    void update(Source source, bool active, bool announce);

    QDBusConnection systemBus_;
    QDBusConnection sessionBus_;
    BusNameOwner &logind_;
    QString sessionId_;
    QString sessionPath_;
    std::array<std::unique_ptr<BusNameOwner>, SourceCount - kFirstScreenSaver> screenSaverOwners_;
    std::array<bool, SourceCount> active_{};
    bool locked_ = false;
};

} // namespace pellow
