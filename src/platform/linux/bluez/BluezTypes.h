#pragma once

#include "platform/linux/bluez/BluezNames.h"

#include <QDBusObjectPath>
#include <QMap>
#include <QMetaType>
#include <QString>
#include <QUuid>
#include <QVariantMap>

namespace pellow::bluez {

// interface name → properties, and object path → interfaces (GetManagedObjects).
using InterfaceMap = QMap<QString, QVariantMap>;
using ManagedObjects = QMap<QDBusObjectPath, InterfaceMap>;

// Makes the two maps known to QtDBus; call before decoding them.
void registerTypes();

// A property value without the variant QtDBus may have left around it.
QVariant plainValue(const QVariant &value);

// Adapter paths in BlueZ's order: hci2 before hci10.
bool adapterPathOrder(const QString &a, const QString &b);

// UUIDs as BlueZ writes them: lower case, without braces.
QString uuidText(const QUuid &uuid);

} // namespace pellow::bluez

Q_DECLARE_METATYPE(pellow::bluez::InterfaceMap)
Q_DECLARE_METATYPE(pellow::bluez::ManagedObjects)
