/*
 * Tests the store's Bluetooth transport from both ends. In the outgoing tests a request goes
 * through send, the link helper plays the peer's peripheral, and the calls recorded by the fake
 * central and the collected outcomes are compared. In the incoming tests a central writes to the
 * fake peripheral, and the handler calls and notified replies are compared. Time moves through the
 * virtual clock, so timeouts can be checked to the tenth of a second.
 */
#include "BLEStoreFixture.h"
#include "support/CaseName.h"

using namespace pellow;
using namespace pellow::test;
using namespace std::chrono_literals;

namespace {

const RequestOutcome kFailed{DeviceCommand::operationFailed, std::nullopt};
const RequestOutcome kSuccess{DeviceCommand::operationSuccess, std::nullopt};

TEST_F(BLEStoreTest, aHealthCheckFailsAtOnceWhileNotReadyAndAsksForTheLink)
{
    makeStore();
    savePeer();
    // Counted after the peer is saved, so that the extra scan below can be put down to the health
    // check.
    const int scans = central.scans;
    send(DeviceCommand::healthCheck);
    // The clock is not advanced, so the failure cannot come from a timeout.
    clock.runPending();
    EXPECT_EQ(outcomes, QList<RequestOutcome>{kFailed});
    EXPECT_TRUE(logs.contains(kNet, log::Level::Error, "BLE not ready: cannot send command"));
    EXPECT_EQ(central.scans, scans + 1);
    EXPECT_FALSE(store->isOutboundCommandInFlight());
}

TEST_F(BLEStoreTest, theHealthTimerKeepsTheLinkToTheSavedPeerAlive)
{
    makeStore();
    savePeer();
    link.advertise(); // seen, then lost
    link.disconnected(std::nullopt);
    clock.advance(3s);
    EXPECT_TRUE(logs.contains(kNet, log::Level::Info, "BLE connecting to newly registered peer"));
    // The link comes up without a second advertisement: the connection goes to the peripheral seen
    // before the disconnect. Calling bringUp here would advertise again and hide that.
    link.connected();
    link.servicesFound();
    link.characteristicsFound();
    link.notificationsOn();
    clock.advance(15s);
    // The written text is the command, a line feed and the detail. Just the start of the detail is
    // compared.
    EXPECT_TRUE(central.calls.last().startsWith("write " + kPeerPeripheral + " HEALTH_CHECK\nkey1 "));
    link.reply("OP_SUCCESS");
    clock.runPending();
    EXPECT_TRUE(store->isPeerReachable());
}

TEST_F(BLEStoreTest, aHeldRequestIsSentWhenTheLinkComesUp)
{
    makeStore();
    savePeer();
    send(DeviceCommand::pleaseRelease, QStringLiteral("from the test"));
    // Stays below the five-second limit checked in the next test, so the request is still held
    // when the link comes up.
    clock.advance(2s);
    EXPECT_TRUE(outcomes.isEmpty());
    link.bringUp();
    // The write must be the last call as soon as notifications are on, before any pending work is
    // run.
    EXPECT_EQ(central.calls.last(), "write " + kPeerPeripheral + " PLEASE_RELEASE\nfrom the test");
    link.reply("OP_SUCCESS");
    clock.runPending();
    EXPECT_EQ(outcomes, QList<RequestOutcome>{kSuccess});
    EXPECT_FALSE(store->isOutboundCommandInFlight());
}

TEST_F(BLEStoreTest, aHeldRequestFailsAfterFiveSecondsAndMarksThePeerUnreachable)
{
    makeStore();
    savePeer();
    send(DeviceCommand::pleaseRelease);
    clock.advance(4.9s);
    EXPECT_TRUE(outcomes.isEmpty());
    // 4.9 s and 0.1 s add up to the five-second limit, so the two checks pin the failure between
    // those points. The 30 s that follow would expose a second completion.
    clock.advance(0.1s);
    EXPECT_EQ(outcomes, QList<RequestOutcome>{kFailed});
    EXPECT_FALSE(store->activePeer()->isActive);
    clock.advance(30s);
    EXPECT_EQ(outcomes.size(), 1);
}

struct ReplyCase {
    const char *name;
    QByteArray reply;
    RequestOutcome outcome;

    friend void PrintTo(const ReplyCase &c, std::ostream *os) { *os << c.name; }
};

class BleReply : public BLEStoreTest, public testing::WithParamInterface<ReplyCase> {};

TEST_P(BleReply, decodesWithoutFailureDetails)
{
    makeStore();
    savePeer();
    link.bringUp();
    send(DeviceCommand::connected);
    link.reply(GetParam().reply);
    clock.runPending();
    EXPECT_EQ(outcomes, QList<RequestOutcome>{GetParam().outcome});
}

// The rows fix the reply format: a command, then an optional line feed and detail, so
// "OP_FAILED\nbusy" gives operationFailed with the detail "busy". A line feed in front is skipped,
// upper and lower case differ, and a reply without a command counts as a failure with no detail.
INSTANTIATE_TEST_SUITE_P(Replies, BleReply,
                         testing::Values(ReplyCase{"success", "OP_SUCCESS", kSuccess},
                                         ReplyCase{"failureWithDetail",
                                                   "OP_FAILED\nbusy",
                                                   {DeviceCommand::operationFailed, QStringLiteral("busy")}},
                                         ReplyCase{"leadingLineFeed", "\nOP_SUCCESS", kSuccess},
                                         ReplyCase{"lowerCase", "op_success", kFailed}, ReplyCase{"empty", "", kFailed},
                                         ReplyCase{"lineFeedOnly", "\n", kFailed}),
                         pellow::test::CaseName());

// Stopping the transport with a request in each place it can wait.
class StopWith : public BLEStoreTest, public testing::WithParamInterface<bool> {};

TEST_P(StopWith, completesTheRequestOnceWithNothing)
{
    const bool written = GetParam();
    makeStore();
    savePeer();
    if (written)
        link.bringUp();
    send(DeviceCommand::pleaseRelease);
    // Tells the two cases apart: a held request has produced no write yet, while a written one is
    // waiting for its reply. Accordingly, the stop has a connection to cancel just in the second
    // case.
    EXPECT_EQ(central.calls.filter("write").size(), written ? 1 : 0);
    store->setTransportMode(QStringLiteral("bonjour"));
    clock.runPending();
    EXPECT_EQ(outcomes, QList<RequestOutcome>{kFailed});
    EXPECT_FALSE(central.isScanning);
    EXPECT_EQ(central.calls.filter("cancel").size(), written ? 1 : 0);
    // Long enough for the five-second limit on held requests to pass, so a timer that outlived the
    // stop would show up as a second outcome.
    clock.advance(30s);
    EXPECT_EQ(outcomes.size(), 1);
}

INSTANTIATE_TEST_SUITE_P(Requests, StopWith, testing::Values(false, true),
                         [](const auto &info) { return info.param ? "written" : "held"; });

TEST_F(BLEStoreTest, savingAPeerSeenOverBluetoothConnectsToIt)
{
    makeStore();
    link.advertise();
    clock.runPending();
    // Asserted rather than expected, because first() below needs a list that is not empty.
    ASSERT_EQ(store->discoverablePeers().size(), 1);
    // Seeing a peer is not enough to connect; saving it is what starts the connection.
    EXPECT_TRUE(central.calls.filter("connect").isEmpty());
    store->setPeer(store->discoverablePeers().first());
    EXPECT_EQ(central.calls.last(), "connect " + kPeerPeripheral);
    EXPECT_TRUE(logs.contains(kNet, log::Level::Info, "BLE connecting to newly registered peer"));
}

// Requests that change the ownership state count only from the saved peer:
// a central that advertised the saved peer's identity under the same identifier.
struct SenderCase {
    const char *name;
    // No value means that the central writes without having advertised.
    std::optional<QString> advertisedName;
    QByteArray request;
    QStringList handlerCalls;
    QStringList notified;

    friend void PrintTo(const SenderCase &c, std::ostream *os) { *os << c.name; }
};

class SenderCheck : public BLEStoreTest, public testing::WithParamInterface<SenderCase> {};

TEST_P(SenderCheck, isTheSavedPeerOnlyWhenItAdvertisedAsTheSavedPeer)
{
    makeStore();
    savePeer();
    if (GetParam().advertisedName)
        link.advertise(*GetParam().advertisedName);
    writeFrom(kPeerPeripheral, GetParam().request);
    EXPECT_EQ(handler.calls, GetParam().handlerCalls);
    EXPECT_EQ(notified(), GetParam().notified);
    // The refusal must be logged exactly when OP_FAILED is the expected answer, so accepted
    // requests are also checked for the absence of that line.
    const bool refused = GetParam().notified == QStringList{"OP_FAILED"};
    EXPECT_EQ(logs.contains(kNet, log::Level::Error,
                            "Refusing " + GetParam().request + " from " + kPeerPeripheral + ": not the saved peer"),
              refused);
}

// "Pellow-B0B0B0-Attic" is refused although it uses the saved peer's peripheral identifier, since
// its short identity is not 3F9A0C. An accepted PLEASE_RELEASE reaches the handler but has no
// answer yet when the check runs. A health check is answered even for a central never seen,
// without reaching the handler.
INSTANTIATE_TEST_SUITE_P(
    Senders, SenderCheck,
    testing::Values(SenderCase{"savedPeer", kPeerName, "RELEASED", {"released"}, {"OP_SUCCESS"}},
                    SenderCase{"savedPeerAsksForRelease", kPeerName, "PLEASE_RELEASE", {"releaseForPeer"}, {}},
                    SenderCase{"neverSeen", std::nullopt, "CONNECTED", {}, {"OP_FAILED"}},
                    SenderCase{"anotherPeer", QStringLiteral("Pellow-B0B0B0-Attic"), "RELEASED", {}, {"OP_FAILED"}},
                    SenderCase{"neverSeenAsksForRelease", std::nullopt, "PLEASE_RELEASE", {}, {"OP_FAILED"}},
                    SenderCase{"neverSeenHealthCheck", std::nullopt, "HEALTH_CHECK", {}, {"OP_SUCCESS"}}),
    pellow::test::CaseName());

} // namespace
