/*
 * Runs peer exchanges over BlueZ on a given bus, either through a full NetworkDeviceStore or on
 * the bare managers. BleStoreSide assembles the store with its preferences, connection and
 * managers. BareGattResponder and BareGattRequester do the same write and notification without a
 * store. The requester's link() has to succeed before roundTrip(), which uses the peripheral saved
 * there. Everything is driven by signals, so the waits run an event loop.
 */
#include "BleRoundTrip.h"

#include "peer/ble/BLETransport.h"
#include "peer/ble/GattLayout.h"
#include "support/EventLoopWait.h"

#include <QEventLoop>
#include <QTimer>
#include <QUuid>

namespace pellow::bench {

namespace {
// Applies to each wait in link() separately. With six waits, a link can take up to 90 seconds
// before it is given up.
constexpr int kLinkLimitMs = 15000;
constexpr int kReplyLimitMs = 10000;
} // namespace

// Qt keeps bus connections by name and hands back the existing one when a name is used again. The
// fresh UUID therefore gives each caller a connection of its own, even within one process.
QDBusConnection connectToAir(const QString &busAddress)
{
    return QDBusConnection::connectToBus(busAddress,
                                         QStringLiteral("pellow-bench-") + QUuid::createUuid().toString(QUuid::Id128));
}

// The managers and the store hold on to members built before them, so the declaration order in the
// class matters: folder, preferences, bus, managers, store. Destruction runs the other way and
// takes the store down first.
BleStoreSide::BleStoreSide(Clock &clock, const ComputerName &names, const QString &busAddress, const QString &identity,
                           const QString &peerIdentity)
    : preferences_(dir_.filePath(QStringLiteral("prefs.json"))), bus_(connectToAir(busAddress)), peripheral_(bus_),
      central_(bus_)
{
    // Written before the store is made, so that identity and transport are in place however early
    // it reads them.
    preferences_.setValue(PreferenceKeys::peerIdentityID, identity);
    preferences_.setValue(PreferenceKeys::transportMode, QStringLiteral("bluetooth"));
    store_ = std::make_unique<NetworkDeviceStore>(preferences_, clock, names,
                                                  PeerTransports{bleTransportFactory(peripheral_, central_), {}});
    const QDateTime now = clock.wallNow();
    // The two empty fields are the host and port a TCP peer would have; over Bluetooth there is no
    // address to give.
    store_->setPeer({peerIdentity, QStringLiteral("Peer"), std::nullopt, std::nullopt, now, true, now});
}

BareGattResponder::BareGattResponder(const QString &busAddress, const QByteArray &reply)
    : bus_(connectToAir(busAddress)), peripheral_(bus_), reply_(reply)
{
    // Does nothing until the adapter is powered on. It is called once directly and again on each
    // state change, which covers an adapter that is ready at construction as well as one that
    // becomes ready later.
    auto serve = [this] {
        if (peripheral_.state() != BleManagerState::poweredOn)
            return;
        peripheral_.addService({gatt::serviceUuid, {{gatt::commandUuid, bleWrite}, {gatt::responseUuid, bleNotify}}});
        peripheral_.startAdvertising(QStringLiteral("Anchor"), {gatt::serviceUuid});
    };
    QObject::connect(&peripheral_, &BlePeripheralManager::stateChanged, serve);
    // Acknowledges the write first, then sends the reply as a notification to the central that
    // wrote. The requester counts a round trip only when it has both.
    QObject::connect(&peripheral_, &BlePeripheralManager::writeRequested, [this](const BleWriteRequest &request) {
        peripheral_.respond(request.id, BleAttResult::success);
        peripheral_.notify(gatt::responseUuid, reply_, request.central);
    });
    serve();
}

BareGattRequester::BareGattRequester(const QString &busAddress) : bus_(connectToAir(busAddress)), central_(bus_) {}

// Each step starts only after the signal of the step before it has arrived: power, scan,
// connection, service, characteristics, subscription. A step that times out ends the call with
// false.
bool BareGattRequester::link(const QString &peripheral)
{
    bool seen = false, connected = false, notifying = false;
    // Optional, to tell no answer yet from a negative one. An error or a missing characteristic
    // ends the wait at once, without using up the time limit.
    std::optional<bool> servicesFound, characteristicsFound;
    const auto found = QObject::connect(
        &central_, &BleCentralManager::peripheralDiscovered,
        [&](const BleAdvertisement &advertisement) { seen = seen || advertisement.peripheral == peripheral; });
    QObject::connect(&central_, &BleCentralManager::peripheralConnected, [&](const QString &) { connected = true; });
    QObject::connect(&central_, &BleCentralManager::servicesDiscovered,
                     [&](const QString &, const QList<QUuid> &services, const BleError &error) {
                         servicesFound = !error && services.contains(gatt::serviceUuid);
                     });
    QObject::connect(
        &central_, &BleCentralManager::characteristicsDiscovered,
        [&](const QString &, const QUuid &, const std::optional<QList<QUuid>> &found, const BleError &error) {
            characteristicsFound =
                !error && found && found->contains(gatt::commandUuid) && found->contains(gatt::responseUuid);
        });
    QObject::connect(&central_, &BleCentralManager::notificationStateUpdated,
                     [&](const QString &, const QUuid &, bool on, const BleError &error) { notifying = on && !error; });

    if (!test::waitFor([&] { return central_.state() == BleManagerState::poweredOn; }, kLinkLimitMs))
        return false;
    central_.startScan({gatt::serviceUuid}, true);
    if (!test::waitFor([&] { return seen; }, kLinkLimitMs))
        return false;
    central_.stopScan();
    QObject::disconnect(found);
    central_.connectPeripheral(peripheral);
    if (!test::waitFor([&] { return connected; }, kLinkLimitMs))
        return false;
    central_.discoverServices(peripheral, {gatt::serviceUuid});
    if (!test::waitFor([&] { return servicesFound.has_value(); }, kLinkLimitMs) || !*servicesFound)
        return false;
    central_.discoverCharacteristics(peripheral, gatt::serviceUuid, {gatt::commandUuid, gatt::responseUuid});
    if (!test::waitFor([&] { return characteristicsFound.has_value(); }, kLinkLimitMs) || !*characteristicsFound)
        return false;
    central_.setNotifyValue(peripheral, gatt::serviceUuid, gatt::responseUuid, true);
    if (!test::waitFor([&] { return notifying; }, kLinkLimitMs))
        return false;
    // The link's own signals end with this call; roundTrip() listens anew.
    central_.disconnect();
    // Saved only when the whole link stands; roundTrip() writes to this peripheral.
    peripheral_ = peripheral;
    return true;
}

// The acknowledgement and the notification may arrive in either order, so both handlers check for
// the pair and the later one ends the loop.
bool BareGattRequester::roundTrip(const QByteArray &request)
{
    QEventLoop loop;
    bool replied = false, written = false;
    const auto value = QObject::connect(&central_, &BleCentralManager::valueUpdated,
                                        [&](const QString &, const QUuid &characteristic, const QByteArray &) {
                                            replied = replied || characteristic == gatt::responseUuid;
                                            if (replied && written)
                                                loop.quit();
                                        });
    const auto ack = QObject::connect(&central_, &BleCentralManager::valueWritten,
                                      [&](const QString &, const QUuid &, const BleError &error) {
                                          // A refused write leaves this false, so the loop runs on
                                          // to the time limit and the call returns false.
                                          written = !error;
                                          if (replied && written)
                                              loop.quit();
                                      });
    // The loop is the timer's receiver, so a timeout still pending when the call returns goes away
    // with it and cannot touch a later round.
    QTimer::singleShot(kReplyLimitMs, &loop, &QEventLoop::quit);
    central_.writeValue(peripheral_, gatt::serviceUuid, gatt::commandUuid, request);
    loop.exec();
    // The handlers refer to local variables of this call, so they must be gone before it returns.
    // Left connected, they would also pile up with each round.
    QObject::disconnect(value);
    QObject::disconnect(ack);
    return replied && written;
}

} // namespace pellow::bench
