/*
 * Turns a service definition into the table of properties that bluetoothd reads, then sorts the
 * calls made on its characteristics. The constructor lays out /service0 with one charN path for
 * each characteristic, and records which paths exist and which can be read. In handleCall() reads
 * are answered on the spot from a fixed copy, while writes and notification calls go out as
 * signals with the original message, whose receiver has to send the reply. Methods a
 * characteristic does not offer get NotSupported.
 */
#include "platform/linux/bluez/BluezGattApplication.h"

#include "platform/linux/bluez/BluezErrorCodes.h"

#include <QDBusArgument>

namespace pellow::bluez {

namespace {

// Builds the Flags list bit by bit: bleRead and bleNotify together give read, notify. Bits other
// than these three are left out.
QStringList flags(unsigned properties)
{
    QStringList names;
    if (properties & bleRead)
        names << QStringLiteral("read");
    if (properties & bleWrite)
        names << QStringLiteral("write");
    if (properties & bleNotify)
        names << QStringLiteral("notify");
    return names;
}

// Unpacks the a{sv} argument at index. A call without it gives an empty map, so a missing offset
// later becomes 0 and a missing device an empty path.
QVariantMap options(const QDBusMessage &message, int index)
{
    const QList<QVariant> args = message.arguments();
    return index < args.size() ? qdbus_cast<QVariantMap>(args.at(index)) : QVariantMap();
}

} // namespace

BluezGattApplication::BluezGattApplication(const BleServiceDefinition &service, SenderCheck isBluez, QObject *parent)
    : BluezExportedObjects(kRoot, true, std::move(isBluez), parent), definition_(service)
{
    const QString servicePath = kRoot + QStringLiteral("/service0");
    setProperties(servicePath, kGattServiceInterface,
                  {{QStringLiteral("UUID"), uuidText(service.uuid)}, {QStringLiteral("Primary"), true}});
    int index = 0;
    for (const BleCharacteristicDefinition &characteristic : service.characteristics) {
        const QString path = servicePath + QStringLiteral("/char%1").arg(index++);
        QVariantMap props{{QStringLiteral("UUID"), uuidText(characteristic.uuid)},
                          {QStringLiteral("Service"), QVariant::fromValue(QDBusObjectPath(servicePath))},
                          {QStringLiteral("Flags"), flags(characteristic.properties)},
                          {QStringLiteral("Value"), characteristic.value}};
        // The presence of NotifyAcquired, not its value, is what handleCall() later takes as the
        // sign that a characteristic notifies.
        if (characteristic.properties & bleNotify) {
            props.insert(QStringLiteral("NotifyAcquired"), false);
            props.insert(QStringLiteral("Notifying"), false);
        }
        setProperties(path, kGattCharacteristicInterface, props);
        characteristics_.insert(path, characteristic.uuid);
        // A separate copy from the Value property: setValue() changes what property reads show,
        // but ReadValue keeps giving this one.
        if (characteristic.properties & bleRead)
            readable_.insert(path, characteristic.value);
    }
}

QString BluezGattApplication::characteristicPath(const QUuid &characteristic) const
{
    // A search by value through the map; if two characteristics share a UUID, the first path in
    // map order is returned.
    return characteristics_.key(characteristic);
}

void BluezGattApplication::setValue(const QString &path, const QByteArray &value)
{
    setProperty(path, kGattCharacteristicInterface, QStringLiteral("Value"), value);
}

bool BluezGattApplication::handleCall(const QDBusMessage &message, const QDBusConnection &connection)
{
    const auto characteristic = characteristics_.constFind(message.path());
    if (characteristic == characteristics_.cend() || message.interface() != kGattCharacteristicInterface)
        return false;
    const QString member = message.member();
    const bool notifies =
        property(message.path(), kGattCharacteristicInterface, QStringLiteral("NotifyAcquired")).isValid();
    if (member == QLatin1String("ReadValue") && readable_.contains(message.path())) {
        // A fixed value: what bluetoothd asks from its offset on.
        const quint16 offset = options(message, 0).value(QStringLiteral("offset")).value<quint16>();
        // An offset of 2 into a value of 5 bytes gives the last 3; an offset at or past the end
        // gives an empty reply.
        connection.send(message.createReply(readable_.value(message.path()).mid(offset)));
    } else if (member == QLatin1String("WriteValue") && message.signature() == QLatin1String("aya{sv}")) {
        const QVariantMap opts = options(message, 1);
        Q_EMIT writeValue(message, *characteristic, message.arguments().constFirst().toByteArray(),
                          opts.value(QStringLiteral("device")).value<QDBusObjectPath>().path(),
                          opts.value(QStringLiteral("offset")).value<quint16>());
    } else if (member == QLatin1String("AcquireNotify") && notifies) {
        const QVariantMap opts = options(message, 0);
        Q_EMIT acquireNotify(message, *characteristic,
                             opts.value(QStringLiteral("device")).value<QDBusObjectPath>().path(),
                             opts.value(QStringLiteral("mtu")).value<quint16>());
    } else if (member == QLatin1String("StartNotify") && notifies) {
        setProperty(message.path(), kGattCharacteristicInterface, QStringLiteral("Notifying"), true);
        Q_EMIT startNotify(message, *characteristic);
    } else if (member == QLatin1String("StopNotify") && notifies) {
        setProperty(message.path(), kGattCharacteristicInterface, QStringLiteral("Notifying"), false);
        Q_EMIT stopNotify(message, *characteristic);
    } else {
        // A ReadValue without bleRead or a StartNotify without bleNotify ends here too; the call
        // counts as handled since it has its answer.
        connection.send(message.createErrorReply(error::notSupported, QStringLiteral("Not supported")));
    }
    return true;
}

QString BluezGattApplication::methodsXml(const QString &interface) const
{
    if (interface != kGattCharacteristicInterface)
        return {};
    // Has to stay in step with handleCall(): h is the socket's file descriptor and q the MTU that
    // answer AcquireNotify.
    return QStringLiteral(
        "<method name=\"ReadValue\"><arg type=\"a{sv}\" direction=\"in\"/><arg type=\"ay\" direction=\"out\"/>"
        "</method>"
        "<method name=\"WriteValue\"><arg type=\"ay\" direction=\"in\"/><arg type=\"a{sv}\" direction=\"in\"/></method>"
        "<method name=\"AcquireNotify\"><arg type=\"a{sv}\" direction=\"in\"/><arg type=\"h\" direction=\"out\"/>"
        "<arg type=\"q\" direction=\"out\"/></method>"
        "<method name=\"StartNotify\"/><method name=\"StopNotify\"/>");
}

} // namespace pellow::bluez
