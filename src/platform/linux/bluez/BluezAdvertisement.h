#pragma once

#include "platform/linux/bluez/BluezExportedObjects.h"

#include <QList>
#include <QUuid>

namespace pellow::bluez {

// The longest local name, in UTF-8 bytes, that fits the scan response.
inline constexpr int kLocalNameBytes = 29;

// The name cut to kLocalNameBytes on a character boundary: bluetoothd would
// cut the bytes anywhere, leaving a broken character for the other side.
QString localNameForAdvertising(const QString &name);

// Our LEAdvertisement1 as bluetoothd reads it through RegisterAdvertisement:
// a connectable, discoverable advertisement with a local name and service UUIDs.
class BluezAdvertisement final : public BluezExportedObjects {
    Q_OBJECT
public:
    static inline const QString kPath = QStringLiteral("/com/pellow/ble/advertisement");

    BluezAdvertisement(const QString &localName, const QList<QUuid> &serviceUuids, SenderCheck isBluez,
                       QObject *parent = nullptr);

Q_SIGNALS:
    // bluetoothd dropped the advertisement (for instance, the adapter went away).
    void released();

protected:
    bool handleCall(const QDBusMessage &message, const QDBusConnection &connection) override;
    QString methodsXml(const QString &interface) const override;
};

} // namespace pellow::bluez
