#pragma once

#include "platform/linux/bluez/BluezTypes.h"
#include "platform/linux/dbus/BusNameOwner.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QStringList>

namespace pellow::bluez {

// What bluetoothd shows of itself through its ObjectManager, kept current
// from its signals, so that objects and properties are looked up without a
// call. Signals from any other sender are ignored. Never blocks.
class BluezObjectTree : public QObject {
    Q_OBJECT
public:
    enum class Status {
        unknown, // the first look has not answered yet
        missing, // org.bluez was not on the bus at the first look
        lost,    // org.bluez left the bus after it had been there
        denied,  // the bus's policy does not let us read it
        present,
    };

    explicit BluezObjectTree(const QDBusConnection &bus, QObject *parent = nullptr);

    Status status() const { return status_; }
    // True for a message sent by bluetoothd as it is now.
    bool isBluez(const QDBusMessage &message) const { return owner_.isOwner(message); }

    bool has(const QString &path, const QString &interface) const;
    QVariant property(const QString &path, const QString &interface, const QString &name) const;
    QVariantMap properties(const QString &path, const QString &interface) const;
    // The paths that carry the interface, in path order.
    QStringList paths(const QString &interface) const;

Q_SIGNALS:
    // The status changed, or the whole tree was read again.
    void reloaded();
    void interfacesAdded(const QString &path, const QStringList &interfaces);
    void interfacesRemoved(const QString &path, const QStringList &interfaces);
    void propertiesChanged(const QString &path, const QString &interface, const QVariantMap &changed,
                           const QStringList &invalidated);

private Q_SLOTS:
    void onInterfacesAdded(const QDBusMessage &message);
    void onInterfacesRemoved(const QDBusMessage &message);
    void onPropertiesChanged(const QDBusMessage &message);

private:
    void load();
    void setStatus(Status status);
    bool accepts() const;

    QDBusConnection bus_;
    BusNameOwner owner_;
    QMap<QString, InterfaceMap> objects_;
    Status status_ = Status::unknown;
    // A newer look replaces an older one whose answer is still on its way.
    quint64 generation_ = 0;
    bool loading_ = false;
};

} // namespace pellow::bluez
