/*
 * Keeps a table of paths, interfaces and properties, and serves it to the bus through one virtual
 * object registered for the whole subtree. A derived class fills the table with setProperties(),
 * and exportOn() makes it reachable. A call on a known path first meets answerProperties(), which
 * answers property reads and GetManagedObjects from the table for any sender; what is left must
 * pass the sender check before the derived class sees it in handleCall().
 */
#include "platform/linux/bluez/BluezExportedObjects.h"

#include "platform/linux/bluez/BluezErrorCodes.h"

#include <QDBusMetaType>
#include <QDBusVariant>

namespace pellow::bluez {

BluezExportedObjects::BluezExportedObjects(QString root, bool objectManager, SenderCheck isBluez, QObject *parent)
    : QDBusVirtualObject(parent), root_(std::move(root)), objectManager_(objectManager), isBluez_(std::move(isBluez))
{
    registerTypes();
}

bool BluezExportedObjects::exportOn(const QDBusConnection &bus)
{
    // An earlier registration is taken off first, so exporting again moves the objects instead of
    // leaving them on two connections.
    withdraw();
    QDBusConnection connection(bus);
    if (!connection.registerVirtualObject(root_, this, QDBusConnection::SubPath))
        return false;
    // Kept only after success, so after a failed export withdraw() has nothing to unregister.
    bus_ = connection;
    return true;
}

void BluezExportedObjects::withdraw()
{
    if (bus_)
        bus_->unregisterObject(root_);
    bus_.reset();
}

void BluezExportedObjects::setProperties(const QString &path, const QString &interface, const QVariantMap &properties)
{
    objects_[path][interface] = properties;
}

QVariant BluezExportedObjects::property(const QString &path, const QString &interface, const QString &name) const
{
    return objects_.value(path).value(interface).value(name);
}

void BluezExportedObjects::setProperty(const QString &path, const QString &interface, const QString &name,
                                       const QVariant &value)
{
    // Only the table changes, and a missing path or interface is created; no PropertiesChanged
    // signal is sent here.
    objects_[path][interface][name] = value;
}

bool BluezExportedObjects::handleMessage(const QDBusMessage &message, const QDBusConnection &connection)
{
    // The root passes even without an entry of its own, since GetManagedObjects is called there.
    // Returning false leaves the error reply to QtDBus.
    if (!objects_.contains(message.path()) && message.path() != root_)
        return false;
    if (answerProperties(message, connection))
        return true;
    // Kept from handleCall(): derived classes see neither of these interfaces, not even in a call
    // from bluetoothd.
    if (message.interface() == kPropertiesInterface || message.interface() == kObjectManagerInterface)
        return false;
    if (!isBluez_(message)) {
        connection.send(message.createErrorReply(error::notPermitted, QStringLiteral("Only bluetoothd may call this")));
        return true;
    }
    return handleCall(message, connection);
}

bool BluezExportedObjects::answerProperties(const QDBusMessage &message, const QDBusConnection &connection) const
{
    const QString member = message.member();
    const QList<QVariant> args = message.arguments();
    if (objectManager_ && message.path() == root_ && message.interface() == kObjectManagerInterface &&
        member == QLatin1String("GetManagedObjects")) {
        ManagedObjects managed;
        for (auto it = objects_.cbegin(); it != objects_.cend(); ++it)
            managed.insert(QDBusObjectPath(it.key()), it.value());
        connection.send(message.createReply(QVariant::fromValue(managed)));
        return true;
    }
    if (message.interface() != kPropertiesInterface || args.isEmpty())
        return false;
    const InterfaceMap interfaces = objects_.value(message.path());
    const QString interface = args.at(0).toString();
    if (!interfaces.contains(interface)) {
        connection.send(message.createErrorReply(error::invalidArgs, QStringLiteral("No such interface")));
        return true;
    }
    const QVariantMap props = interfaces.value(interface);
    if (member == QLatin1String("GetAll")) {
        connection.send(message.createReply(props));
    } else if (member == QLatin1String("Get") && args.size() == 2 && props.contains(args.at(1).toString())) {
        // Get replies with a variant (v), so the value is wrapped; sent bare, a bool would go out
        // as b and break the signature.
        connection.send(message.createReply(QVariant::fromValue(QDBusVariant(props.value(args.at(1).toString())))));
    } else {
        connection.send(message.createErrorReply(error::invalidArgs, QStringLiteral("No such property")));
    }
    return true;
}

QString BluezExportedObjects::introspect(const QString &path) const
{
    QString xml;
    const InterfaceMap interfaces = objects_.value(path);
    for (auto it = interfaces.cbegin(); it != interfaces.cend(); ++it) {
        xml += QStringLiteral("<interface name=\"%1\">").arg(it.key()) + methodsXml(it.key());
        // The type comes from the value stored now, for example b for a bool and s for a QString,
        // so a value must be stored in its exact D-Bus type.
        for (auto prop = it->cbegin(); prop != it->cend(); ++prop)
            xml += QStringLiteral("<property name=\"%1\" type=\"%2\" access=\"read\"/>")
                       .arg(prop.key(), QString::fromLatin1(QDBusMetaType::typeToSignature(prop->metaType())));
        xml += QStringLiteral("</interface>");
    }
    if (objectManager_ && path == root_)
        xml += QStringLiteral(
                   "<interface name=\"%1\"><method name=\"GetManagedObjects\">"
                   "<arg type=\"a{oa{sa{sv}}}\" direction=\"out\"/></method></interface>")
                   .arg(kObjectManagerInterface);
    return xml;
}

} // namespace pellow::bluez
