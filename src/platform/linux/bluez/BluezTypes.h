#pragma once

#include <QDBusObjectPath>
#include <QMap>
#include <QMetaType>
#include <QString>
#include <QVariantMap>

namespace pellow::bluez {

inline const QString kService = QStringLiteral("org.bluez");
inline const QString kAdapterInterface = QStringLiteral("org.bluez.Adapter1");
inline const QString kDeviceInterface = QStringLiteral("org.bluez.Device1");
inline const QString kAgentManagerInterface = QStringLiteral("org.bluez.AgentManager1");
inline const QString kAgentInterface = QStringLiteral("org.bluez.Agent1");
inline const QString kAgentManagerPath = QStringLiteral("/org/bluez");
inline const QString kObjectManagerInterface = QStringLiteral("org.freedesktop.DBus.ObjectManager");
inline const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

// interface name → properties, and object path → interfaces (GetManagedObjects).
using InterfaceMap = QMap<QString, QVariantMap>;
using ManagedObjects = QMap<QDBusObjectPath, InterfaceMap>;

// Makes the two maps known to QtDBus; call before decoding them.
void registerTypes();

} // namespace pellow::bluez

Q_DECLARE_METATYPE(pellow::bluez::InterfaceMap)
Q_DECLARE_METATYPE(pellow::bluez::ManagedObjects)
