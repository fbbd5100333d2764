#pragma once

#include "platform/linux/bluez/BluezTypes.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>

#include <functional>
#include <optional>

namespace pellow::bluez {

// Objects of ours that bluetoothd reads (one root and the paths under it):
// their properties, read by anyone through org.freedesktop.DBus.Properties
// and, for a root that is an object manager, GetManagedObjects. Every other
// method goes to handleCall(), and only from bluetoothd; anyone else is
// refused with org.bluez.Error.NotPermitted.
class BluezExportedObjects : public QDBusVirtualObject {
    Q_OBJECT
public:
    using SenderCheck = std::function<bool(const QDBusMessage &)>;

    BluezExportedObjects(QString root, bool objectManager, SenderCheck isBluez, QObject *parent = nullptr);

    const QString &root() const { return root_; }
    // Registers the objects on the bus (under the root and below it) or takes them off.
    bool exportOn(const QDBusConnection &bus);
    void withdraw();

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) final;
    QString introspect(const QString &path) const final;

protected:
    void setProperties(const QString &path, const QString &interface, const QVariantMap &properties);
    QVariant property(const QString &path, const QString &interface, const QString &name) const;
    void setProperty(const QString &path, const QString &interface, const QString &name, const QVariant &value);
    // A method call from bluetoothd on one of the paths; false for a method not handled.
    virtual bool handleCall(const QDBusMessage &message, const QDBusConnection &connection) = 0;
    // The <method> elements of an interface, for introspection.
    virtual QString methodsXml(const QString &interface) const = 0;

private:
    bool answerProperties(const QDBusMessage &message, const QDBusConnection &connection) const;

    QString root_;
    bool objectManager_;
    SenderCheck isBluez_;
    QMap<QString, InterfaceMap> objects_;
    std::optional<QDBusConnection> bus_;
};

} // namespace pellow::bluez
