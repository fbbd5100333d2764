/*
 * Describes one advertisement as D-Bus properties that the base class exports at kPath, with the
 * name shortened to fit. The properties are set once in the constructor; after that the one call
 * answered here is Release, which is passed on as released().
 */
#include "platform/linux/bluez/BluezAdvertisement.h"

#include <QStringList>

namespace pellow::bluez {

QString localNameForAdvertising(const QString &name)
{
    QString fitted;
    int bytes = 0;
    // Whole code points only, so that a surrogate pair is never split either.
    for (const uint codePoint : name.toUcs4()) {
        const QString character = QString::fromUcs4(reinterpret_cast<const char32_t *>(&codePoint), 1);
        // Counts UTF-8 bytes, not characters: of fifteen two-byte letters fourteen are kept, 28
        // bytes, as the next would make 30. The loop stops there, so the result is a prefix of the
        // name.
        bytes += int(character.toUtf8().size());
        if (bytes > kLocalNameBytes)
            break;
        fitted += character;
    }
    return fitted;
}

BluezAdvertisement::BluezAdvertisement(const QString &localName, const QList<QUuid> &serviceUuids, SenderCheck isBluez,
                                       QObject *parent)
    : BluezExportedObjects(kPath, false, std::move(isBluez), parent)
{
    QStringList uuids;
    for (const QUuid &uuid : serviceUuids)
        uuids << uuidText(uuid);
    setProperties(kPath, kAdvertisementInterface,
                  {{QStringLiteral("Type"), QStringLiteral("peripheral")},
                   {QStringLiteral("LocalName"), localNameForAdvertising(localName)},
                   {QStringLiteral("ServiceUUIDs"), uuids},
                   {QStringLiteral("Discoverable"), true}});
}

bool BluezAdvertisement::handleCall(const QDBusMessage &message, const QDBusConnection &connection)
{
    if (message.path() != kPath || message.interface() != kAdvertisementInterface ||
        message.member() != QLatin1String("Release"))
        return false;
    // Replied to before the signal, so bluetoothd does not wait for the slots.
    connection.send(message.createReply());
    Q_EMIT released();
    return true;
}

QString BluezAdvertisement::methodsXml(const QString &interface) const
{
    return interface == kAdvertisementInterface ? QStringLiteral("<method name=\"Release\"/>") : QString();
}

} // namespace pellow::bluez
