// What each fault of the air or of a computer's bluetoothd looks like to the
// managers on both sides of a link.

#include "BluezBleTest.h"

#include "support/CaseName.h"
#include "support/DBusTestBus.h"
#include "support/EventLoopWait.h"

namespace pellow::test {
namespace {

// Reason shown on the central's "disconnected" line when the link ends without the central asking
// for it. An end asked for through cancelConnection() is reported with "ok" instead, as
// NotificationsNeverEnabledLeaveTheSubscriptionUnanswered expects.
const QString kLost = QStringLiteral("The connection to the peripheral ended");

struct LinkFault {
    const char *name;
    int computer; // 0 advertises, 1 connected to it
    const char *fault;
    // Each entry is a template for one line of the event log. The test fills it in when it runs,
    // because the object paths are known only once the fixture has started.
    QStringList centralLines;    // on computer 1; %1 is computer 0's path
    QStringList peripheralLines; // on computer 0; %1 is computer 1's path, %2 the response UUID
};

void PrintTo(const LinkFault &c, std::ostream *os)
{
    *os << c.name;
}

class LinkFaults : public BluezBleTest, public testing::WithParamInterface<LinkFault> {};

TEST_P(LinkFaults, EndTheLinkOnBothSides)
{
    start();
    advertise();
    discover();
    link();
    // Setup has already logged lines on both sides. Dropping them means a wait below can be met
    // only by what the fault causes; a "peripheral state 5" from the start, for instance, must not
    // satisfy the restart case.
    events(0).clear();
    events(1).clear();
    ASSERT_TRUE(air_->fault(GetParam().computer, QString::fromLatin1(GetParam().fault)));
    for (const QString &line : GetParam().centralLines)
        EXPECT_TRUE(events(1).waitFor(line.arg(path(0)))) << line.toStdString() << "\n"
                                                          << events(1).lines().join(QLatin1Char('\n')).toStdString();
    // An entry without placeholders, such as "peripheral state 4", comes out of arg() with its
    // text unchanged, so state lines and link lines can share one list.
    for (const QString &line : GetParam().peripheralLines)
        EXPECT_TRUE(events(0).waitFor(line.arg(path(1), text(kResponse))))
            << line.toStdString() << "\n"
            << events(0).lines().join(QLatin1Char('\n')).toStdString();
    // The manager's own record has to agree with the events: a central that reported the loss but
    // still held the peripheral as connected would fail here.
    EXPECT_EQ(central().peripheralState(path(0)), BleCentralManager::PeripheralState::disconnected);
}

// Only the reason is joined on here and %1 stays open for the path, so path P gives "disconnected
// P The connection to the peripheral ended". This has to stay below kLost: globals of one source
// file are initialized from top to bottom, and an earlier place would read an unset string.
const QString kDisconnected = QStringLiteral("disconnected %1 ") + kLost;
const QString kUnsubscribed = QStringLiteral("unsubscribed %1 %2");

// The digits in the state lines are BleManagerState values as int, the form the States test below
// builds. Power-off is expected to give 4, and a restart 1 followed by 5. Only the computer that
// has the fault lists state lines; the other one lists just the end of the link or of the
// subscription.
INSTANTIATE_TEST_SUITE_P(
    Bluez, LinkFaults,
    testing::Values(
        LinkFault{"Disconnect", 0, "disconnect", {kDisconnected}, {kUnsubscribed}},
        LinkFault{"AdvertiserGone", 0, "advertiser-gone", {kDisconnected}, {kUnsubscribed}},
        LinkFault{"PeripheralPoweredOff",
                  0,
                  "power-off",
                  {kDisconnected},
                  {QStringLiteral("peripheral state 4"), kUnsubscribed}},
        LinkFault{
            "CentralPoweredOff", 1, "power-off", {QStringLiteral("central state 4"), kDisconnected}, {kUnsubscribed}},
        LinkFault{"PeripheralBluetoothdRestart",
                  0,
                  "restart",
                  {kDisconnected},
                  {QStringLiteral("peripheral state 1"), kUnsubscribed, QStringLiteral("peripheral state 5")}},
        LinkFault{"CentralBluetoothdRestart",
                  1,
                  "restart",
                  {QStringLiteral("central state 1"), kDisconnected, QStringLiteral("central state 5")},
                  {kUnsubscribed}}),
    pellow::test::CaseName());

using Faults = BluezBleTest;

TEST_F(Faults, DisconnectionInTheMiddleOfARequestFailsTheWrite)
{
    start();
    advertise();
    discover();
    link();
    // The returned request is dropped and respond() is never called, so the write is still open
    // when the link is cut.
    write("PLEASE_RELEASE"); // not answered yet
    ASSERT_TRUE(air_->fault(0, QStringLiteral("disconnect")));
    // The outcome that follows the UUID is not spelled out here. The check after it rules out
    // "ok", so together they say that the write was answered and that it did not succeed.
    EXPECT_TRUE(events(1).waitFor(QStringLiteral("written %1 %2").arg(path(0), text(kCommand)), true));
    EXPECT_FALSE(events(1).has(QStringLiteral("written %1 %2 ok").arg(path(0), text(kCommand))));
    EXPECT_TRUE(events(1).waitFor(kDisconnected.arg(path(0))));
}

TEST_F(Faults, WriteErrorReachesTheCentral)
{
    start();
    advertise();
    discover();
    link();
    ASSERT_TRUE(air_->fault(1, QStringLiteral("write-error")));
    // Calls the manager directly instead of the write() helper. That helper hands back the request
    // the peripheral received, and with this fault no request gets there.
    central().writeValue(path(0), kService, kCommand, "HEALTH_CHECK");
    EXPECT_TRUE(events(1).waitFor(
        QStringLiteral("written %1 %2 Operation failed with ATT error: 0x0e").arg(path(0), text(kCommand))))
        << events(1).lines().join(QLatin1Char('\n')).toStdString();
    // The error came from the central's own side of the air, so the peripheral must not have seen
    // the value at all.
    EXPECT_TRUE(events(0).writes.isEmpty());
}

TEST_F(Faults, NotificationsNeverEnabledLeaveTheSubscriptionUnanswered)
{
    start();
    advertise();
    discover();
    // The fault has to be in place before setNotifyValue() is called, so connecting, finding
    // services and subscribing are written out step by step instead of using link().
    ASSERT_TRUE(air_->fault(1, QStringLiteral("notify-never")));
    central().connectPeripheral(path(0));
    ASSERT_TRUE(events(1).waitFor(QStringLiteral("connected ") + path(0)));
    central().discoverServices(path(0), {kService});
    ASSERT_TRUE(events(1).waitFor(QStringLiteral("services ") + path(0), true));
    central().setNotifyValue(path(0), kService, kResponse, true);
    // A write made after the subscription is answered; the subscription is not.
    const BleWriteRequest request = write("HEALTH_CHECK");
    peripheral().respond(request.id, BleAttResult::success);
    ASSERT_TRUE(events(1).waitFor(QStringLiteral("written %1 %2 ok").arg(path(0), text(kCommand))));
    // The answered write works as a fence. Checking for a missing "notifying" line right after
    // setNotifyValue() would pass merely for being early; by now a later request has made the
    // whole round trip.
    EXPECT_TRUE(events(1).starting(QStringLiteral("notifying")).isEmpty());
    // The link ending answers it (with a failure the role no longer listens to).
    central().cancelConnection(path(0));
    // The central asked for this end itself, so the line carries "ok" and not the kLost text.
    EXPECT_TRUE(events(1).waitFor(QStringLiteral("disconnected %1 ok").arg(path(0))));
}

TEST_F(Faults, RegistrationsComeBackAfterBluetoothdRestarts)
{
    start();
    advertise();
    discover();
    link();
    ASSERT_TRUE(air_->fault(0, QStringLiteral("restart")));
    ASSERT_TRUE(events(0).waitFor(QStringLiteral("peripheral state 1")));
    ASSERT_TRUE(events(0).waitFor(QStringLiteral("peripheral state 5")));
    ASSERT_TRUE(events(1).waitFor(kDisconnected.arg(path(0))));

    // The adapter put the service and the advertisement back on its own; the role's own
    // addService on powered on is answered at once.
    events(0).clear();
    // Both logs start empty for the second round, so that lines from the first discovery and link
    // cannot stand in for new ones.
    events(1).clear();
    discover();
    peripheral().addService(pellowService());
    EXPECT_TRUE(events(0).waitFor(QStringLiteral("service added %1 ok").arg(text(kService))));
    link();
    const BleWriteRequest request = write("HEALTH_CHECK");
    peripheral().respond(request.id, BleAttResult::success);
    EXPECT_TRUE(peripheral().notify(kResponse, "OP_SUCCESS", request.central));
    // The value arrives only if the whole path works again after the restart: service found, link
    // made, response characteristic subscribed, and the notification sent to the central that
    // wrote the request.
    EXPECT_TRUE(events(1).waitFor(QStringLiteral("value %1 %2 OP_SUCCESS").arg(path(0), text(kResponse))));
}

TEST_F(Faults, PoweredOnAgainTheAdvertiserIsFoundAgain)
{
    start();
    advertise();
    discover();
    ASSERT_TRUE(air_->fault(0, QStringLiteral("power-off")));
    ASSERT_TRUE(events(0).waitFor(QStringLiteral("peripheral state 4")));
    ASSERT_TRUE(air_->fault(0, QStringLiteral("power-on")));
    ASSERT_TRUE(events(0).waitFor(QStringLiteral("peripheral state 5")));
    // The scan from the first round is still on, and its log already shows the advertiser.
    // Stopping it and clearing the log makes the next discovery start from nothing.
    central().stopScan();
    events(1).clear();
    // No check follows, so finding the advertiser a second time rests on discover() itself.
    // Nothing calls startAdvertising() again after the power-on.
    discover();
}

struct StateCase {
    const char *name;
    BleAir::Computer computer;
    BleManagerState state;
};

void PrintTo(const StateCase &c, std::ostream *os)
{
    *os << c.name;
}

class States : public BluezBleTest, public testing::WithParamInterface<StateCase> {};

TEST_P(States, FollowTheAdapter)
{
    // The case's settings go to computer 0 and computer 1 keeps the defaults.
    start({GetParam().computer, {}});
    const QString expected = QString::number(int(GetParam().state));
    // Both roles are asked for on computer 0, the one that was configured. In the link tests
    // above, the central's events are those of computer 1.
    peripheral(0);
    central(0);
    EXPECT_TRUE(events(0).waitFor(QStringLiteral("peripheral state ") + expected))
        << events(0).lines().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(events(0).waitFor(QStringLiteral("central state ") + expected));
    // The getter and the event must tell the same state, since a role may read either one.
    EXPECT_EQ(peripheral(0).state(), GetParam().state);
    EXPECT_EQ(central(0).state(), GetParam().state);
}

// Compared with each other, the cases show what the three flags do: the first one off means no
// adapter, the second one off an adapter without low energy, and the third one on a refused
// access. The default {} ends in poweredOn. No adapter and no low energy are both reported as
// unsupported.
INSTANTIATE_TEST_SUITE_P(Bluez, States,
                         testing::Values(StateCase{"PoweredOn", {}, BleManagerState::poweredOn},
                                         StateCase{"NoAdapter", {false, true, false}, BleManagerState::unsupported},
                                         StateCase{"NoLowEnergy", {true, false, false}, BleManagerState::unsupported},
                                         StateCase{"AccessDenied", {true, true, true}, BleManagerState::unauthorized}),
                         pellow::test::CaseName());

TEST_F(Faults, AnAdapterThatComesRegistersTheServiceAskedForBefore)
{
    start({{false, true, false}, {}});
    peripheral().addService(pellowService());
    // The request is answered with a failure at once, yet it is not forgotten: after the adapter
    // arrives the test never repeats addService() or startAdvertising(), and discovery still has
    // to succeed.
    ASSERT_TRUE(events(0).waitFor(QStringLiteral("service added %1 No Bluetooth adapter").arg(text(kService))));
    peripheral().startAdvertising(QStringLiteral("Pellow-ABCDEF-a"), {kService});
    ASSERT_TRUE(air_->fault(0, QStringLiteral("add-adapter")));
    ASSERT_TRUE(events(0).waitFor(QStringLiteral("peripheral state 5")));
    discover();
}

TEST(BluezWithoutBluetoothd, IsUnsupported)
{
    // A private bus on which no bluetoothd is started. The managers are built directly on it,
    // without the fixture and its simulated air.
    DBusTestBus bus;
    ASSERT_TRUE(bus.isRunning());
    bluez::BluezPeripheralManager peripheral(bus.connection());
    bluez::BluezCentralManager central(bus.connection());
    // The state is waited for because a manager learns over the bus, through the event loop, that
    // nobody owns the service.
    EXPECT_TRUE(waitFor([&] {
        return peripheral.state() == BleManagerState::unsupported && central.state() == BleManagerState::unsupported;
    }));
}

} // namespace
} // namespace pellow::test
