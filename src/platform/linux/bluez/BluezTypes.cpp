/*
 * Small conversions between BlueZ's D-Bus data and Qt types, and the order of adapter paths.
 */
#include "platform/linux/bluez/BluezTypes.h"

#include <QDBusMetaType>
#include <QDBusVariant>

namespace pellow::bluez {

void registerTypes()
{
    qDBusRegisterMetaType<InterfaceMap>();
    qDBusRegisterMetaType<ManagedObjects>();
}

QVariant plainValue(const QVariant &value)
{
    return value.canConvert<QDBusVariant>() ? value.value<QDBusVariant>().variant() : value;
}

bool adapterPathOrder(const QString &a, const QString &b)
{
    // Length decides first: by text alone /org/bluez/hci10 would come before /org/bluez/hci2.
    return a.size() != b.size() ? a.size() < b.size() : a < b;
}

QString uuidText(const QUuid &uuid)
{
    return uuid.toString(QUuid::WithoutBraces);
}

} // namespace pellow::bluez
