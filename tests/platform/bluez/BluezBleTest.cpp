/*
 * Drives the Bluetooth managers of several computers on a mock air through the steps the tests
 * build on: start, advertise, discover, link, write, in that order. Managers are created when
 * first asked for, and the two of one computer share a D-Bus connection and an event record. Most
 * steps wait for the line that proves they took effect, so the next one can rely on it.
 */
#include "BluezBleTest.h"

#include "support/EventLoopWait.h"

namespace pellow::test {

void BluezBleTest::start(std::vector<BleAir::Computer> computers, const QString &notifySockets)
{
    air_.emplace(std::move(computers), notifySockets);
    ASSERT_TRUE(air_->start());
}

void BluezBleTest::TearDown()
{
    // The managers go before the buses they use.
    centrals_.clear();
    peripherals_.clear();
}

// The empty map slot made here is filled on first use, and std::map keeps the manager's place when
// others are added. Connections go through count, emplace and at because QDBusConnection has no
// default constructor for operator[] to use.
bluez::BluezPeripheralManager &BluezBleTest::peripheral(int computer)
{
    auto &manager = peripherals_[computer];
    if (!manager) {
        if (!connections_.count(computer))
            connections_.emplace(computer, air_->connection(computer));
        manager = std::make_unique<bluez::BluezPeripheralManager>(connections_.at(computer));
        // The recorder is attached before the event loop runs again, so signals that arrive
        // through the loop are not missed.
        events_[computer].record(*manager);
    }
    return *manager;
}

bluez::BluezCentralManager &BluezBleTest::central(int computer)
{
    auto &manager = centrals_[computer];
    if (!manager) {
        if (!connections_.count(computer))
            connections_.emplace(computer, air_->connection(computer));
        manager = std::make_unique<bluez::BluezCentralManager>(connections_.at(computer));
        events_[computer].record(*manager);
    }
    return *manager;
}

void BluezBleTest::advertise(int computer)
{
    // As the role does: the service goes in once the adapter is on.
    ASSERT_TRUE(waitFor([&] { return peripheral(computer).state() == BleManagerState::poweredOn; }));
    peripheral(computer).addService(pellowService());
    ASSERT_TRUE(events(computer).waitFor(QStringLiteral("service added %1 ok").arg(text(kService))))
        << events(computer).lines().join(QLatin1Char('\n')).toStdString();
    // Nothing is awaited here: that the advertisement is really out shows when another computer's
    // discover() sees it.
    peripheral(computer).startAdvertising(QStringLiteral("Pellow-ABCDEF-") + BleAir::name(computer), {kService});
}

void BluezBleTest::discover(int computer, int advertiser)
{
    ASSERT_TRUE(waitFor([&] { return central(computer).state() == BleManagerState::poweredOn; }));
    central(computer).startScan({kService}, true);
    // The line is matched whole, so the advertiser must show up with exactly this name and with
    // this one service. The scan is left running; link() stops it.
    ASSERT_TRUE(events(computer).waitFor(QStringLiteral("discovered %1 Pellow-ABCDEF-%2 %3")
                                             .arg(path(advertiser), BleAir::name(advertiser), text(kService))))
        << events(computer).lines().join(QLatin1Char('\n')).toStdString();
}

// Expects discover() to have found the advertiser. The steps build on each other: services need
// the connection, characteristics need the service, and subscribing needs the response
// characteristic.
void BluezBleTest::link(int computer, int advertiser)
{
    BleCentralManager &manager = central(computer);
    BleEvents &seen = events(computer);
    const QString peer = path(advertiser);
    manager.connectPeripheral(peer);
    ASSERT_TRUE(seen.waitFor(QStringLiteral("connected ") + peer))
        << seen.lines().join(QLatin1Char('\n')).toStdString();
    manager.stopScan();
    manager.discoverServices(peer, {kService});
    ASSERT_TRUE(seen.waitFor(QStringLiteral("services %1 %2 ok").arg(peer, text(kService))));
    manager.discoverCharacteristics(peer, kService, {kCommand, kResponse});
    ASSERT_TRUE(seen.waitFor(QStringLiteral("characteristics %1 %2,%3 ok").arg(peer, text(kCommand), text(kResponse))));
    manager.setNotifyValue(peer, kService, kResponse, true);
    ASSERT_TRUE(seen.waitFor(QStringLiteral("notifying %1 %2 on ok").arg(peer, text(kResponse))));
}

// Returns with the request still unanswered, so the caller has to respond. It is not for empty
// values, which are recorded as "none" and not as empty hex.
BleWriteRequest BluezBleTest::write(const QByteArray &value, int computer, int advertiser)
{
    // An equal line from an earlier write would end the wait at once. Comparing the count keeps
    // that older request from being returned as the new one; a default request comes back instead.
    const qsizetype before = events(advertiser).writes.size();
    central(computer).writeValue(path(advertiser), kService, kCommand, value);
    EXPECT_TRUE(
        events(advertiser)
            .waitFor(
                QStringLiteral("write %1 %2 %3").arg(path(computer), text(kCommand), QString::fromUtf8(value.toHex()))))
        << events(advertiser).lines().join(QLatin1Char('\n')).toStdString();
    return events(advertiser).writes.size() > before ? events(advertiser).writes.last() : BleWriteRequest{};
}

} // namespace pellow::test
