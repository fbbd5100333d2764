#pragma once

#include <QDBusObjectPath>
#include <QMap>
#include <QMetaType>
#include <QString>
#include <QUuid>
#include <QVariantMap>

namespace pellow::bluez {

inline const QString kService = QStringLiteral("org.bluez");
inline const QString kAdapterInterface = QStringLiteral("org.bluez.Adapter1");
inline const QString kDeviceInterface = QStringLiteral("org.bluez.Device1");
inline const QString kAgentManagerInterface = QStringLiteral("org.bluez.AgentManager1");
inline const QString kAgentInterface = QStringLiteral("org.bluez.Agent1");
inline const QString kGattManagerInterface = QStringLiteral("org.bluez.GattManager1");
inline const QString kGattServiceInterface = QStringLiteral("org.bluez.GattService1");
inline const QString kGattCharacteristicInterface = QStringLiteral("org.bluez.GattCharacteristic1");
inline const QString kAdvertisingManagerInterface = QStringLiteral("org.bluez.LEAdvertisingManager1");
inline const QString kAdvertisementInterface = QStringLiteral("org.bluez.LEAdvertisement1");
inline const QString kAgentManagerPath = QStringLiteral("/org/bluez");
inline const QString kObjectManagerInterface = QStringLiteral("org.freedesktop.DBus.ObjectManager");
inline const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
inline const QString kIntrospectableInterface = QStringLiteral("org.freedesktop.DBus.Introspectable");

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
