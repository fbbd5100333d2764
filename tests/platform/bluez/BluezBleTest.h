#pragma once

#include "BleEvents.h"
#include "platform/linux/bluez/BluezCentralManager.h"
#include "platform/linux/bluez/BluezPeripheralManager.h"
#include "support/BleAir.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>

namespace pellow::test {

inline const QUuid kService = QUuid::fromString(QStringLiteral("71A4AEAE-8DA2-40E2-BD42-4AC29DA0B089"));
inline const QUuid kCommand = QUuid::fromString(QStringLiteral("45840C37-6A70-44AF-B52D-861F40F56417"));
inline const QUuid kResponse = QUuid::fromString(QStringLiteral("48AF94A4-F3B1-4C57-A4BA-08A8C4AFC51F"));

inline QString text(const QUuid &uuid)
{
    return uuid.toString(QUuid::WithoutBraces);
}

inline BleServiceDefinition pellowService()
{
    return {kService, {{kCommand, bleWrite}, {kResponse, bleNotify}}};
}

// Computers on the air, each with the BlueZ managers a test asks for and a
// record of what they signalled. Computer 0 advertises; the others connect to it.
class BluezBleTest : public testing::Test {
protected:
    void start(std::vector<BleAir::Computer> computers = {{}, {}},
               const QString &notifySockets = QStringLiteral("shared"));

    bluez::BluezPeripheralManager &peripheral(int computer = 0);
    bluez::BluezCentralManager &central(int computer = 1);
    BleEvents &events(int computer) { return events_[computer]; }

    // The computer's device path as the others see it.
    static QString path(int computer) { return BleAir::devicePath(computer); }

    // Registers the service and advertises computer 0 (or another) under "Pellow-ABCDEF-<name>".
    void advertise(int computer = 0);
    // Scans from that computer until the advertiser is seen.
    void discover(int computer = 1, int advertiser = 0);
    // Connects, finds the two characteristics, subscribes to replies and stops the scan.
    void link(int computer = 1, int advertiser = 0);
    // Writes a command from that computer and waits for the request on the advertiser.
    BleWriteRequest write(const QByteArray &value, int computer = 1, int advertiser = 0);

    std::optional<BleAir> air_;
    std::map<int, BleEvents> events_;
    std::map<int, QDBusConnection> connections_;
    std::map<int, std::unique_ptr<bluez::BluezPeripheralManager>> peripherals_;
    std::map<int, std::unique_ptr<bluez::BluezCentralManager>> centrals_;

    void TearDown() override;
};

} // namespace pellow::test
