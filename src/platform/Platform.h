#pragma once

namespace pellow {

class BleCentralManager;
class BlePeripheralManager;
class Clock;
class ComputerName;
class DisplayWaker;
class LoginItem;
class NotificationCenter;
class ServiceDiscovery;
class SystemEvents;

// The system's services as Pellow's interfaces. The application gets the
// Linux set (platform/linux/LinuxPlatform.h); a test computer gets its own.
struct Platform {
    Clock &clock;
    LoginItem &loginItem;
    const ComputerName &computerName;
    SystemEvents &systemEvents;
    DisplayWaker &displayWaker;
    NotificationCenter &notificationCenter;
    // Null where the system has no service discovery.
    ServiceDiscovery *serviceDiscovery;
    // Both null where the system has no Bluetooth LE.
    BlePeripheralManager *blePeripheral = nullptr;
    BleCentralManager *bleCentral = nullptr;
};

} // namespace pellow
