#pragma once

#include "platform/linux/dbus/BusNameOwner.h"

#include <QDBusConnection>
#include <QObject>
#include <QVariantMap>

namespace pellow {

// Display sleep and wake where the desktop reports them: GNOME's
// org.gnome.Mutter.DisplayConfig PowerSaveMode. Elsewhere nothing fires.
class DisplayPowerMonitor : public QObject {
    Q_OBJECT
public:
    explicit DisplayPowerMonitor(const QDBusConnection &sessionBus, QObject *parent = nullptr);

Q_SIGNALS:
    void displaysAsleep();
    void displaysAwake();

private Q_SLOTS:
    void onPropertiesChanged(const QString &interface, const QVariantMap &changed, const QStringList &invalidated,
                             const QDBusMessage &message);

private:
    void readPowerSaveMode(bool announce);
    // announce: a change as it happened, as opposed to the state read at start.
    void apply(int mode, bool announce);

    QDBusConnection bus_;
    BusNameOwner mutter_;
    bool asleep_ = false;
};

} // namespace pellow
