// One computer advertises the service, another finds it, connects, writes
// and gets the reply, over the mock air.

#include "BluezBleTest.h"

#include "support/CaseName.h"
#include "support/EventLoopWait.h"

#include <QCoreApplication>
#include <QDBusPendingCall>
#include <QThread>

namespace pellow::test {
namespace {

using Exchange = BluezBleTest;

// A call from a stranger on the computer's bus to an object of this
// process: it is answered while this waits.
QDBusMessage callFromStranger(BleAir &air, int computer, const QString &service, const QString &path,
                              const QString &interface, const QString &method, const QList<QVariant> &args)
{
    // The called object lives in this thread, so a blocking call would hold up the very event loop
    // that has to answer it. The call itself gives up after 5000 ms.
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, method);
    call.setArguments(args);
    QDBusPendingCall pending = air.bus(computer).connection().asyncCall(call, 5000);
    waitFor([&] { return pending.isFinished(); });
    return pending.reply();
}

// Lets everything the mocks have sent so far arrive: a round trip to each
// computer's bluetoothd, then the event loop.
void settle(BleAir &air, int computers)
{
    // The reply comes after whatever that bluetoothd sent before it, so those messages are on
    // their way by the time the call returns.
    for (int computer = 0; computer < computers; ++computer)
        air.bus(computer).call(QStringLiteral("org.bluez"), QStringLiteral("/"),
                               QStringLiteral("org.freedesktop.DBus.ObjectManager"),
                               QStringLiteral("GetManagedObjects"));
    // Ten rounds with a pause of 10 ms leave at least 100 ms for messages that set off further
    // ones. Tests need this before checking that something did not happen, as there is no line to
    // wait for.
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
}

TEST_F(Exchange, AdvertisementIsSeenWithItsNameAndService)
{
    start();
    advertise();
    discover();
    // advertise() and discover() have both waited for poweredOn, which the event lines show as its
    // number, 5.
    EXPECT_TRUE(events(0).has(QStringLiteral("peripheral state 5")));
    EXPECT_TRUE(events(1).has(QStringLiteral("central state 5")));
}

TEST_F(Exchange, CommandIsAcknowledgedThenAnsweredToTheWriter)
{
    start();
    advertise();
    discover();
    link();
    // BlueZ hands the first subscriber a socket of its own (AcquireNotify).
    EXPECT_TRUE(events(0).has(QStringLiteral("subscribed %1 %2").arg(path(1), text(kResponse))));

    const BleWriteRequest request = write("HEALTH_CHECK");
    EXPECT_EQ(request.characteristic, kCommand);
    // write() returns once the request has reached computer 0. It is not answered yet, so the
    // writer must not have been told of success.
    EXPECT_FALSE(events(1).starting(QStringLiteral("written")).size()) << "acknowledged before the answer";
    peripheral().respond(request.id, BleAttResult::success);
    ASSERT_TRUE(events(1).waitFor(QStringLiteral("written %1 %2 ok").arg(path(0), text(kCommand))));

    // The request names its writer by device path, and handing that back addresses the reply to
    // the same central.
    EXPECT_TRUE(peripheral().notify(kResponse, "OP_SUCCESS", request.central));
    EXPECT_TRUE(events(1).waitFor(QStringLiteral("value %1 %2 OP_SUCCESS").arg(path(0), text(kResponse))));
}

TEST_F(Exchange, RefusedWriteReachesTheCentralAsNotSupported)
{
    start();
    advertise();
    discover();
    link();
    // The bytes ff and fe do not occur in UTF-8, so this command cannot be read as text. The
    // refusal takes the place of "ok" in the writer's line.
    const BleWriteRequest request = write(QByteArray("\xff\xfe", 2));
    peripheral().respond(request.id, BleAttResult::requestNotSupported);
    EXPECT_TRUE(events(1).waitFor(QStringLiteral("written %1 %2 Not Supported").arg(path(0), text(kCommand))))
        << events(1).lines().join(QLatin1Char('\n')).toStdString();
}

TEST_F(Exchange, EmptyWriteCarriesNoValue)
{
    start();
    advertise();
    discover();
    link();
    // The write() helper would wait for a line with empty hex, but an empty write arrives without
    // a value, so this calls the manager directly and waits for "none".
    central().writeValue(path(0), kService, kCommand, QByteArray());
    EXPECT_TRUE(events(0).waitFor(QStringLiteral("write %1 %2 none").arg(path(1), text(kCommand))));
}

TEST_F(Exchange, ReplyWithoutASocketOfItsOwnGoesAsAValueChange)
{
    start();
    advertise();
    discover();
    link();
    // A central that subscribed through StartNotify, or after BlueZ 5.66 gave the socket to
    // another: the value goes to every subscriber, this central among them.
    EXPECT_TRUE(peripheral().notify(kResponse, "OP_FAILED", QString()));
    EXPECT_TRUE(events(1).waitFor(QStringLiteral("value %1 %2 OP_FAILED").arg(path(0), text(kResponse))));
}

TEST_F(Exchange, FullSocketHoldsTheReplyUntilThereIsRoom)
{
    start();
    advertise();
    discover();
    link();
    // From here the replies are no longer drained, so they pile up until notify() returns false.
    ASSERT_TRUE(air_->fault(0, QStringLiteral("stall-notify")));
    int sent = 0;
    // Counts the replies accepted before the first refusal. The cap of 1000 ends the loop if none
    // is refused, and the assertion after it tells the two apart.
    while (sent < 1000 && peripheral().notify(kResponse, QByteArray::number(sent), path(1)))
        ++sent;
    ASSERT_LT(sent, 1000) << "the socket never filled up";
    EXPECT_FALSE(events(0).has(QStringLiteral("ready to update")));

    ASSERT_TRUE(air_->fault(0, QStringLiteral("clear-faults")));
    // A refused notify() obliges the manager to signal when there is room again. That signal must
    // not come while the fault lasts, and after it a new reply has to be accepted and delivered.
    ASSERT_TRUE(events(0).waitFor(QStringLiteral("ready to update")));
    EXPECT_TRUE(peripheral().notify(kResponse, "OP_SUCCESS", path(1)));
    EXPECT_TRUE(events(1).waitFor(QStringLiteral("value %1 %2 OP_SUCCESS").arg(path(0), text(kResponse))));
}

TEST_F(Exchange, OnlyBluetoothdMayWriteOrSubscribe)
{
    start();
    advertise();
    // The unique bus name of the connection that computer 0's manager uses, so the calls reach its
    // objects directly and not through bluetoothd.
    const QString owner = connections_.at(0).baseService();
    // The numbers follow the order in pellowService(): the command characteristic is char0 and the
    // response characteristic is char1.
    const QString command = QStringLiteral("/com/pellow/ble/gatt/service0/char0");
    const QString response = QStringLiteral("/com/pellow/ble/gatt/service0/char1");
    const QString characteristic = QStringLiteral("org.bluez.GattCharacteristic1");
    // The options name computer 1's device path as a real request would, so the refusal cannot be
    // put down to a missing device.
    const QVariantMap options{{QStringLiteral("device"), QVariant::fromValue(QDBusObjectPath(path(1)))}};
    struct Call {
        QString path;
        QString method;
        QList<QVariant> args;
    };
    for (const Call &call : {Call{command, QStringLiteral("WriteValue"), {QByteArray("PLEASE_RELEASE"), options}},
                             Call{response, QStringLiteral("AcquireNotify"), {options}},
                             Call{response, QStringLiteral("StartNotify"), {}}}) {
        const QDBusMessage reply = callFromStranger(*air_, 0, owner, call.path, characteristic, call.method, call.args);
        EXPECT_EQ(reply.errorName(), QStringLiteral("org.bluez.Error.NotPermitted")) << call.method.toStdString();
    }
    // Reading is open to anyone.
    const QDBusMessage read =
        callFromStranger(*air_, 0, owner, command, QStringLiteral("org.freedesktop.DBus.Properties"),
                         QStringLiteral("Get"), {characteristic, QStringLiteral("UUID")});
    EXPECT_EQ(read.arguments().value(0).value<QDBusVariant>().variant().toString(), text(kCommand));
    // Without this the two checks below could pass simply because a wrongly accepted call had not
    // been signalled yet.
    settle(*air_, 2);
    EXPECT_TRUE(events(0).writes.isEmpty());
    EXPECT_TRUE(events(0).starting(QStringLiteral("subscribed")).isEmpty());
}

TEST_F(Exchange, AReadableCharacteristicPublishesItsValue)
{
    start();
    ASSERT_TRUE(waitFor([&] { return peripheral(0).state() == BleManagerState::poweredOn; }));
    const QUuid key{QStringLiteral("95C1D9D5-ABE6-428A-A037-47B33EAC4AC3")};
    BleServiceDefinition service = pellowService();
    // Appended third, after command and response, so its object is char2 below. The value is part
    // of the definition, so reading it raises no request to the test.
    service.characteristics.append({key, bleRead, QByteArray(32, '\x42')});
    peripheral(0).addService(service);
    ASSERT_TRUE(events(0).waitFor(QStringLiteral("service added %1 ok").arg(text(kService))));
    const QString owner = connections_.at(0).baseService();
    const QString path = QStringLiteral("/com/pellow/ble/gatt/service0/char2");
    const QString characteristic = QStringLiteral("org.bluez.GattCharacteristic1");
    // Get wraps its result in a D-Bus variant, which is taken apart here. If the call fails, the
    // first argument is not such a variant and the result is an invalid QVariant, so the
    // comparison fails without a crash.
    auto get = [&](const QString &name) {
        return callFromStranger(*air_, 0, owner, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                QStringLiteral("Get"), {characteristic, name})
            .arguments()
            .value(0)
            .value<QDBusVariant>()
            .variant();
    };
    EXPECT_EQ(get(QStringLiteral("UUID")).toString(), text(key));
    EXPECT_EQ(get(QStringLiteral("Flags")).toStringList(), QStringList{QStringLiteral("read")});
    EXPECT_EQ(get(QStringLiteral("Value")).toByteArray(), QByteArray(32, '\x42'));
    // Bluetoothd accepted it: the mock refuses flags it does not know. Only it may call.
    const QDBusMessage read =
        callFromStranger(*air_, 0, owner, path, characteristic, QStringLiteral("ReadValue"), {QVariantMap()});
    EXPECT_EQ(read.errorName(), QStringLiteral("org.bluez.Error.NotPermitted"));
}

TEST_F(Exchange, OthersCannotFakeADiscovery)
{
    start();
    // No computer advertises in this test, so a "discovered" line could come from nothing but the
    // made-up signal.
    central().startScan({kService}, true);
    ASSERT_TRUE(events(1).waitFor(QStringLiteral("central state 5")));
    // A stranger on the bus announces a device as if it were bluetoothd.
    QDBusMessage fake = QDBusMessage::createSignal(
        QStringLiteral("/"), QStringLiteral("org.freedesktop.DBus.ObjectManager"), QStringLiteral("InterfacesAdded"));
    const QString device = BleAir::adapterPath() + QStringLiteral("/dev_0B_00_00_00_00_09");
    // Adapter, name, service and signal strength are all filled in to match the scan, which leaves
    // the sender as the difference from a real announcement. RSSI is a 16-bit integer on the bus,
    // so a plain int would have the wrong type.
    bluez::InterfaceMap interfaces{
        {QStringLiteral("org.bluez.Device1"),
         {{QStringLiteral("Adapter"), QVariant::fromValue(QDBusObjectPath(BleAir::adapterPath()))},
          {QStringLiteral("Name"), QStringLiteral("Pellow-FAKE00")},
          {QStringLiteral("UUIDs"), QStringList{text(kService)}},
          {QStringLiteral("RSSI"), QVariant::fromValue(qint16(-40))}}}};
    fake << QVariant::fromValue(QDBusObjectPath(device)) << QVariant::fromValue(interfaces);
    // If the signal were not sent, the check for no discovery would pass for the wrong reason.
    ASSERT_TRUE(air_->bus(1).connection().send(fake));
    settle(*air_, 2);
    EXPECT_TRUE(events(1).starting(QStringLiteral("discovered")).isEmpty());
}

TEST_F(Exchange, ScanSeesOnlyTheScannedForService)
{
    start({{}, {}, {}});
    advertise(0);
    // Computer 2 is on the air with another service, so the scan has something to leave out.
    peripheral(2).addService({QUuid::fromString(QStringLiteral("0000180F-0000-1000-8000-00805F9B34FB")), {}});
    peripheral(2).startAdvertising(QStringLiteral("Battery"),
                                   {QUuid::fromString(QStringLiteral("0000180F-0000-1000-8000-00805F9B34FB"))});
    discover(1, 0);
    // Scanning again reports what is still in range (the role scans again after each reset).
    central(1).stopScan();
    // The line from the first scan would otherwise satisfy the wait below, whether or not the
    // second scan reports anything.
    events(1).clear();
    central(1).startScan({kService}, true);
    ASSERT_TRUE(events(1).waitFor(QStringLiteral("discovered ") + path(0), true));
    // Three computers, so that computer 2's bluetoothd is asked as well and a late report of it
    // would be in before the check.
    settle(*air_, 3);
    EXPECT_TRUE(events(1).starting(QStringLiteral("discovered ") + path(2)).isEmpty());
}

TEST_F(Exchange, UnknownPeripheralFailsToConnect)
{
    start();
    central().connectPeripheral(BleAir::adapterPath() + QStringLiteral("/dev_0B_00_00_00_00_09"));
    // Waits by prefix because the path and the error text follow, and the test does not depend on
    // the wording of the error.
    EXPECT_TRUE(events(1).waitFor(QStringLiteral("connect failed"), true));
}

// Both computers run both roles over the one link that the first connection made.
TEST_F(Exchange, BothRolesShareOneLinkAndLetGoOfIt)
{
    start();
    advertise(0);
    advertise(1);
    discover(1, 0);
    // Computer 1 must link first: that makes it the one that opened the connection, while computer
    // 0 joins a link that is already up. The outcome of the two cancels below depends on this
    // order.
    link(1, 0);
    discover(0, 1);
    link(0, 1);

    // Computer 0 found the link up: letting go of it leaves computer 1's connection working.
    central(0).cancelConnection(path(1));
    ASSERT_TRUE(events(0).waitFor(QStringLiteral("disconnected %1 ok").arg(path(1))));
    const BleWriteRequest request = write("HEALTH_CHECK", 1, 0);
    peripheral(0).respond(request.id, BleAttResult::success);
    EXPECT_TRUE(events(1).waitFor(QStringLiteral("written %1 %2 ok").arg(path(0), text(kCommand))));
    // The write has gone there and back since computer 0 let go, so a disconnect caused by that
    // would have had time to show.
    EXPECT_TRUE(events(1).starting(QStringLiteral("disconnected")).isEmpty());

    // Computer 1 made the link: its cancel ends it.
    central(1).cancelConnection(path(0));
    EXPECT_TRUE(events(1).waitFor(QStringLiteral("disconnected %1 ok").arg(path(0))));
    // The end of the link also ends computer 1's subscription, which computer 0 learns of as the
    // advertiser.
    EXPECT_TRUE(events(0).waitFor(QStringLiteral("unsubscribed %1 %2").arg(path(1), text(kResponse))));
}

// One way for the mock to hand out notification sockets, and whether a second subscriber then
// hears a reply addressed to the first.
struct SocketCase {
    const char *name;
    const char *notifySockets;
    bool otherCentralHearsIt;
};

void PrintTo(const SocketCase &c, std::ostream *os)
{
    *os << c.name;
}

// BluezBleTest is already a testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class Sockets : public BluezBleTest, public testing::WithParamInterface<SocketCase> {};

// A reply addressed to one central: BlueZ 5.66 sends what its one socket
// carries to every subscriber; with a socket per central only the writer hears it.
TEST_P(Sockets, ReplyReachesTheWriter)
{
    start({{}, {}, {}}, QString::fromLatin1(GetParam().notifySockets));
    advertise(0);
    discover(1, 0);
    link(1, 0);
    discover(2, 0);
    link(2, 0);

    EXPECT_TRUE(peripheral(0).notify(kResponse, "to-b", path(1)));
    ASSERT_TRUE(events(1).waitFor(QStringLiteral("value %1 %2 to-b").arg(path(0), text(kResponse))));
    // What reaches computer 2 after this was sent after "to-b".
    EXPECT_TRUE(peripheral(0).notify(kResponse, "to-c", path(2)));
    ASSERT_TRUE(events(2).waitFor(QStringLiteral("value %1 %2 to-c").arg(path(0), text(kResponse))));
    // Since "to-c" has arrived, a "to-b" meant for computer 2 would be there too, so its absence
    // can be checked without a delay. With "shared" both centrals hear "to-b"; with "per-device"
    // computer 1 alone does.
    EXPECT_EQ(events(2).has(QStringLiteral("value %1 %2 to-b").arg(path(0), text(kResponse))),
              GetParam().otherCentralHearsIt);
}

INSTANTIATE_TEST_SUITE_P(Bluez, Sockets,
                         testing::Values(SocketCase{"SharedAsInBlueZ566", "shared", true},
                                         SocketCase{"OnePerCentral", "per-device", false}),
                         pellow::test::CaseName());

} // namespace
} // namespace pellow::test
