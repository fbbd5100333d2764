#pragma once

namespace pellow::bluez {

// BlueZ 5 on the system bus: its service, interfaces and paths. Plain C++,
// for the worker too; Qt code takes them as texts.
inline constexpr char kService[] = "org.bluez";
inline constexpr char kAdapterInterface[] = "org.bluez.Adapter1";
inline constexpr char kDeviceInterface[] = "org.bluez.Device1";
inline constexpr char kAgentManagerInterface[] = "org.bluez.AgentManager1";
inline constexpr char kAgentInterface[] = "org.bluez.Agent1";
inline constexpr char kGattManagerInterface[] = "org.bluez.GattManager1";
inline constexpr char kGattServiceInterface[] = "org.bluez.GattService1";
inline constexpr char kGattCharacteristicInterface[] = "org.bluez.GattCharacteristic1";
inline constexpr char kAdvertisingManagerInterface[] = "org.bluez.LEAdvertisingManager1";
inline constexpr char kAdvertisementInterface[] = "org.bluez.LEAdvertisement1";
inline constexpr char kAgentManagerPath[] = "/org/bluez";
inline constexpr char kObjectManagerInterface[] = "org.freedesktop.DBus.ObjectManager";
inline constexpr char kPropertiesInterface[] = "org.freedesktop.DBus.Properties";
inline constexpr char kIntrospectableInterface[] = "org.freedesktop.DBus.Introspectable";

} // namespace pellow::bluez
