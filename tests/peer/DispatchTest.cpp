/*
 * Checks how the store sends requests to its saved peer and how it answers the ones that come in.
 * The outgoing tests send to a scripted peer, pump the clock until a request or an outcome
 * arrives, then look at the outcome, the connections and the saved peer. The incoming tests need
 * no connection: they hand text to handleIncomingMessage() and collect what it passes to the reply
 * callback. Time moves only as the tests advance or pump the clock, so the steps before a check
 * decide which timers have fired.
 */
#include "StoreFixture.h"
#include "support/CaseName.h"

using namespace pellow;
using namespace pellow::test;
using namespace std::chrono_literals;

namespace {

// The outcome of a request turned down before it reaches a peer: failed with no reason text,
// whereas a request that times out carries "timeout".
const RequestOutcome kRefused{DeviceCommand::operationFailed, std::nullopt};
const QString kNet = QStringLiteral("NetworkService");

TEST_F(StoreTest, withoutSavedPeerARequestFailsAtOnce)
{
    makeStore();
    send(DeviceCommand::pleaseRelease);
    // Nothing is pumped after send(), so the failure has to be reported before that call returns.
    EXPECT_EQ(outcomes, QList{kRefused});
    EXPECT_TRUE(logs.contains(kNet, log::Level::Error, "No peer device found"));
    EXPECT_FALSE(store->isOutboundCommandInFlight());
}

TEST_F(StoreTest, aSecondRequestIsRefusedWhileTheFirstIsOut)
{
    makeStore();
    ScriptedPeer peer;
    savePeer(peer);
    send(DeviceCommand::pleaseRelease);
    // The peer has no reply scripted, so once its request has arrived the first command stays open
    // while the second is tried.
    ASSERT_TRUE(pumpUntil(clock, [&] { return peer.requests.size() == 1; }));

    // Starts as true so that the check below passes only if the callback has already run with
    // false when sendCommand() returns.
    bool secondSucceeded = true;
    store->sendCommand(DeviceCommand::connected, [&](bool success) { secondSucceeded = success; });
    EXPECT_FALSE(secondSucceeded);
    // Refusing the second command must not end the first, whose outcome is still to come.
    EXPECT_TRUE(outcomes.isEmpty());
    EXPECT_TRUE(logs.contains(kNet, log::Level::Error, "Peer command already in flight; dropping CONNECTED"));

    // The length 11 counts the ten characters of OP_SUCCESS and the zero byte after them, which
    // ends the message and would be lost if the length were taken from the C string.
    peer.writeLate(QByteArray("OP_SUCCESS\0", 11));
    ASSERT_TRUE(waitForOutcome());
    EXPECT_EQ(outcomes, (QList<RequestOutcome>{{DeviceCommand::operationSuccess, std::nullopt}}));
    EXPECT_EQ(peer.connections, 1);
    EXPECT_FALSE(store->isOutboundCommandInFlight());
}

TEST_F(StoreTest, healthChecksRunAfterThreeSecondsAndOnTheFifteenSecondTimer)
{
    makeStore();
    ScriptedPeer peer;
    peer.reply({QByteArray("OP_SUCCESS\0", 11)});
    savePeer(peer);
    // The expected number is the total since the start, not the number added by this step. Waiting
    // for the flight to end as well keeps a check still under way from blocking the next one.
    auto checksAt = [&](Clock::Seconds by, int expected) {
        clock.advance(by);
        EXPECT_TRUE(
            pumpUntil(clock, [&] { return peer.requests.size() == expected && !store->isOutboundCommandInFlight(); }))
            << "at " << clock.monotonicNow().count() << " s";
    };
    // The steps add up to 2.9, 3.0, 14.9, 15.0 and 30.0 s. The second check is due at 15 s and not
    // at 18 s, so the repeating timer counts from the start and not from the first check.
    checksAt(2.9s, 0);
    checksAt(0.1s, 1);
    checksAt(11.9s, 1);
    checksAt(0.1s, 2);
    checksAt(15s, 3);
    EXPECT_EQ(commandLines(peer.requests), (QList<QByteArray>{"HEALTH_CHECK", "HEALTH_CHECK", "HEALTH_CHECK"}));
    EXPECT_TRUE(store->isPeerReachable());
}

TEST_F(StoreTest, healthTickDoesNothingWhileARequestIsOut)
{
    makeStore();
    ScriptedPeer peer;
    savePeer(peer);
    send(DeviceCommand::pleaseRelease);
    ASSERT_TRUE(pumpUntil(clock, [&] { return peer.requests.size() == 1; }));
    // Reaches the 3 s mark, when the first health check is due, and then pumps so that a
    // connection opened by mistake would be counted.
    clock.advance(3s);
    pumpFor(clock, 50ms);
    EXPECT_EQ(peer.connections, 1);
    // The tick has to skip its check quietly. Sending it and having it refused would also leave
    // one connection, but would log a dropped command.
    EXPECT_FALSE(logs.messages(kNet).join('\n').contains("dropping HEALTH_CHECK"));

    // With the 3 s above this makes 10 s since the request went out, which is when it times out.
    clock.advance(7s);
    EXPECT_EQ(outcomes, (QList<RequestOutcome>{{DeviceCommand::operationFailed, QStringLiteral("timeout")}}));
    peer.reply({QByteArray("OP_SUCCESS\0", 11)});
    // Moves from 10 s to the 15 s tick, the first one to find no request out. Its health check is
    // the second request the peer sees.
    clock.advance(5s);
    EXPECT_TRUE(pumpUntil(clock, [&] { return peer.requests.size() == 2; }));
    EXPECT_EQ(commandLines(peer.requests).last(), QByteArray("HEALTH_CHECK"));
}

// One command and the peer's reply, with what they must leave in the saved peer. A failed release
// makes the peer inactive and clears its date, while a failed health check changes neither.
struct ReachabilityCase {
    const char *name;
    DeviceCommand command;
    // Nothing: the saved peer has no address.
    std::optional<QByteArray> reply;
    bool activeAfter;
    // When false, the date becomes the current time if the peer ends up active, and is cleared if
    // it does not.
    bool reachableDateKept;
};

class Reachability : public StoreTest, public testing::WithParamInterface<ReachabilityCase> {};

TEST_P(Reachability, followsTheOutcome)
{
    const ReachabilityCase &c = GetParam();
    makeStore();
    ScriptedPeer peer;
    if (c.reply) {
        peer.reply({*c.reply});
        savePeer(peer);
    } else {
        savePeer(std::nullopt, std::nullopt);
    }
    const NetworkDevice before = savedPeer();
    // Lets a date set by the outcome differ from one set when the peer was saved, yet stays short
    // of the 3 s mark, where the store would send a health check of its own.
    clock.advance(1s);
    send(c.command);
    ASSERT_TRUE(waitForOutcome());
    EXPECT_EQ(outcomes.size(), 1);
    const NetworkDevice after = savedPeer();
    EXPECT_EQ(after.isActive, c.activeAfter);
    // For example, healthFailed keeps the earlier date, releaseDone expects the present time and
    // releaseRefused expects no date.
    const std::optional<QDateTime> expectedDate = c.reachableDateKept ? before.lastReachableAt
                                                  : c.activeAfter     ? std::optional(clock.wallNow())
                                                                      : std::nullopt;
    EXPECT_EQ(after.lastReachableAt, expectedDate);
    // The peer's new state is saved only after a delay, so the stored bytes are compared once that
    // has passed.
    clock.advance(PeerRegistry::reachabilitySaveDelay);
    EXPECT_EQ(prefs().dataValue(PreferenceKeys::networkDevices), savedBytes());
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, Reachability,
    testing::Values(
        ReachabilityCase{"releaseWithoutAddress", DeviceCommand::pleaseRelease, std::nullopt, false, false},
        ReachabilityCase{"releaseRefused", DeviceCommand::pleaseRelease, QByteArray("OP_FAILED\0", 10), false, false},
        ReachabilityCase{"releaseDone", DeviceCommand::pleaseRelease, QByteArray("OP_SUCCESS\0", 11), true, false},
        ReachabilityCase{"healthWithoutAddress", DeviceCommand::healthCheck, std::nullopt, true, true},
        ReachabilityCase{"healthFailed", DeviceCommand::healthCheck, QByteArray("OP_FAILED\0", 10), true, true},
        ReachabilityCase{"healthAnswered", DeviceCommand::healthCheck, QByteArray("OP_SUCCESS\0", 11), true, false}),
    pellow::test::CaseName());

struct ModeCase {
    const char *name;
    // Nothing means the preference is removed, which selects BLE just as the exact text
    // "bluetooth" does. The other texts, even one differing only in its capital, select Bonjour.
    std::optional<QString> stored;
    const char *startLine;
};

class TransportMode : public StoreTest, public testing::WithParamInterface<ModeCase> {};

TEST_P(TransportMode, onlyTheExactTextSelectsBluetooth)
{
    if (GetParam().stored)
        prefs().setValue(PreferenceKeys::transportMode, *GetParam().stored);
    else
        prefs().remove(PreferenceKeys::transportMode);
    makeStore();
    // If no start line was logged, value(0) gives an empty string, so the comparison fails without
    // reading past the end of the list.
    EXPECT_EQ(logs.messages(kNet, log::Level::Info).filter(QStringLiteral("Starting ")).value(0),
              QString::fromUtf8(GetParam().startLine));
    // Starting Bonjour publishes a service and starting BLE does not, so the list has to be empty
    // exactly when the start line names BLE.
    EXPECT_EQ(discovery.publications.isEmpty(), QString::fromUtf8(GetParam().startLine).contains("BLE"));
}

INSTANTIATE_TEST_SUITE_P(Modes, TransportMode,
                         testing::Values(ModeCase{"unset", std::nullopt, "Starting BLE transport"},
                                         ModeCase{"bluetooth", QStringLiteral("bluetooth"), "Starting BLE transport"},
                                         ModeCase{"capitalB", QStringLiteral("Bluetooth"),
                                                  "Starting Bonjour transport"},
                                         ModeCase{"bonjour", QStringLiteral("bonjour"), "Starting Bonjour transport"},
                                         ModeCase{"empty", QString(), "Starting Bonjour transport"}),
                         pellow::test::CaseName());

TEST_F(StoreTest, theModeIsReadAgainForEachRequest)
{
    makeStore();
    ScriptedPeer peer;
    savePeer(peer);
    // Changes the preference without setTransportMode(), so the request has to look up the mode
    // itself. There is no BLE central here, so it fails at once, and the peer must see no
    // connection over the earlier transport.
    prefs().setValue(PreferenceKeys::transportMode, QStringLiteral("bluetooth"));
    send(DeviceCommand::connected);
    EXPECT_EQ(outcomes, QList{kRefused});
    EXPECT_TRUE(logs.contains(kNet, log::Level::Error, "BLE central not available"));
    EXPECT_FALSE(savedPeer().isActive);
    pumpFor(clock, 20ms);
    EXPECT_EQ(peer.connections, 0);
}

TEST_F(StoreTest, setTransportModeRestartsAndMarksSavedPeersInactive)
{
    makeStore();
    savePeer(QStringLiteral("192.0.2.1"), 1);
    // Gives the list of discovered devices an entry, so that finding it empty after the switch
    // proves it was cleared.
    store->registry().recordDiscoveredDevice({"BBBBBB", "Office", {}, {}, clock.wallNow(), true, clock.wallNow()});
    const NetworkDevice before = savedPeer();
    ASSERT_EQ(store->discoveredNetworkDevices().size(), 1);

    store->setTransportMode(QStringLiteral("bluetooth"));
    EXPECT_EQ(prefs().stringValue(PreferenceKeys::transportMode), QStringLiteral("bluetooth"));
    EXPECT_TRUE(store->discoveredNetworkDevices().isEmpty());
    // Comparing the whole record with a copy that differs in one flag shows that the switch leaves
    // the peer's other fields alone.
    NetworkDevice expected = before;
    expected.isActive = false;
    EXPECT_EQ(savedPeer(), expected);
    EXPECT_EQ(prefs().dataValue(PreferenceKeys::networkDevices), savedBytes());
    EXPECT_FALSE(discovery.isPublished);
    EXPECT_FALSE(discovery.isBrowsing);
    EXPECT_TRUE(logs.contains(kNet, log::Level::Info, "Listener was cancelled"));
    EXPECT_EQ(logs.messages(kNet, log::Level::Info).last(), QStringLiteral("Starting BLE transport"));

    store->setTransportMode(QStringLiteral("bonjour"));
    // The first publication came from makeStore() and the second from this return to Bonjour.
    EXPECT_EQ(discovery.publications.size(), 2);
    EXPECT_TRUE(discovery.isBrowsing);
}

// One incoming message, its sender and the expected effects. A stranger gets OP_SUCCESS for a
// health check only, and its other commands are refused before they reach the handler. A
// recognised command from the saved peer marks it active even if it is answered with OP_FAILED,
// while text that holds no command gets no reply and marks nothing.
struct IncomingCase {
    const char *name;
    const char *text;
    bool fromSavedPeer;
    QStringList replies;
    QStringList managerCalls;
    bool markedReachable;
    // Empty when the case expects no particular log line, in which case the level is not used
    // either.
    const char *logLine;
    log::Level level;
};

class Incoming : public StoreTest, public testing::WithParamInterface<IncomingCase> {};

TEST_P(Incoming, isAnsweredByCommandAndSender)
{
    const IncomingCase &c = GetParam();
    makeStore();
    // Saved as inactive, so an active peer afterwards can only be the work of the message. Its
    // address also differs from the sender's, which leaves the flag in the sender to decide who
    // counts as the saved peer.
    store->setPeer({kPeerId, "Studio", "192.0.2.1", 1, clock.wallNow(), false, std::nullopt});
    QStringList replies;
    store->handleIncomingMessage(QString::fromUtf8(c.text), {QStringLiteral("192.0.2.99"), c.fromSavedPeer},
                                 [&replies](const QString &reply) { replies.append(reply); });
    EXPECT_EQ(replies, c.replies);
    EXPECT_EQ(handler.calls, c.managerCalls);
    EXPECT_EQ(savedPeer().isActive, c.markedReachable);
    if (*c.logLine) {
        EXPECT_TRUE(logs.contains(kNet, c.level, QString::fromUtf8(c.logLine)))
            << logs.messages(kNet).join(" | ").toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Requests, Incoming,
    testing::Values(
        IncomingCase{"healthFromPeer", "HEALTH_CHECK", true, {"OP_SUCCESS"}, {}, true, "", log::Level::Info},
        IncomingCase{"healthFromStranger", "HEALTH_CHECK", false, {"OP_SUCCESS"}, {}, false, "", log::Level::Info},
        IncomingCase{"releasedFromPeer",
                     "RELEASED",
                     true,
                     {"OP_SUCCESS"},
                     {"released"},
                     true,
                     "Received RELEASED: peer released trackpad",
                     log::Level::Info},
        IncomingCase{"connectedWithDetail",
                     "CONNECTED\nsome detail",
                     true,
                     {"OP_SUCCESS"},
                     {"connected"},
                     true,
                     "Received CONNECTED: peer grabbed trackpad",
                     log::Level::Info},
        IncomingCase{"releasedFromStranger",
                     "RELEASED",
                     false,
                     {"OP_FAILED"},
                     {},
                     false,
                     "Refusing RELEASED from 192.0.2.99: not the saved peer",
                     log::Level::Error},
        IncomingCase{"connectedFromStranger",
                     "CONNECTED",
                     false,
                     {"OP_FAILED"},
                     {},
                     false,
                     "Refusing CONNECTED from 192.0.2.99: not the saved peer",
                     log::Level::Error},
        IncomingCase{"pleaseReleaseFromStranger",
                     "PLEASE_RELEASE",
                     false,
                     {"OP_FAILED"},
                     {},
                     false,
                     "Refusing PLEASE_RELEASE from 192.0.2.99: not the saved peer",
                     log::Level::Error},
        IncomingCase{"pleaseReleaseFromPeer",
                     "PLEASE_RELEASE",
                     true,
                     {},
                     {"releaseForPeer"},
                     true,
                     "Received PLEASE_RELEASE: peer wants us to release",
                     log::Level::Info},
        IncomingCase{"replyAsRequest",
                     "OP_SUCCESS",
                     true,
                     {"OP_FAILED"},
                     {},
                     true,
                     "Unhandled command: OP_SUCCESS",
                     log::Level::Error},
        IncomingCase{"noCommand", "HELLO", true, {}, {}, false, "Unknown command received", log::Level::Error},
        IncomingCase{"onlyLineFeed", "\n", true, {}, {}, false, "Unknown command received", log::Level::Error}),
    pellow::test::CaseName());

TEST_F(StoreTest, pleaseReleaseIsAnsweredWhenTheReleaseEnds)
{
    makeStore();
    savePeer(QStringLiteral("192.0.2.1"), 1);
    for (const bool released : {true, false}) {
        QStringList replies;
        // Clears the callback of the round before, so that the check below proves this message
        // handed over a new one.
        handler.pendingRelease = {};
        store->handleIncomingMessage("PLEASE_RELEASE", {QStringLiteral("192.0.2.1"), true},
                                     [&replies](const QString &reply) { replies.append(reply); });
        // The reply has to wait for the handler: calling the kept callback with true sends
        // OP_SUCCESS, and with false OP_FAILED.
        EXPECT_TRUE(replies.isEmpty());
        ASSERT_TRUE(handler.pendingRelease);
        handler.pendingRelease(released);
        EXPECT_EQ(replies, QStringList{released ? "OP_SUCCESS" : "OP_FAILED"});
    }
    EXPECT_TRUE(logs.contains(kNet, log::Level::Info, "PLEASE_RELEASE: released successfully"));
    EXPECT_TRUE(logs.contains(kNet, log::Level::Error, "PLEASE_RELEASE: release may have failed"));
}

TEST_F(StoreTest, pleaseReleaseFailsWithoutADeviceManager)
{
    makeStore();
    // With no handler nobody would ever report the end of a release, so the store has to answer
    // OP_FAILED itself, before the call returns.
    store->setRequestHandler(nullptr);
    savePeer(QStringLiteral("192.0.2.1"), 1);
    QStringList replies;
    store->handleIncomingMessage("PLEASE_RELEASE", {QStringLiteral("192.0.2.1"), true},
                                 [&replies](const QString &reply) { replies.append(reply); });
    EXPECT_EQ(replies, QStringList{"OP_FAILED"});
}

} // namespace
