/*
 * Checks how the manager reacts when the other computer reports a release or a connect, or asks
 * for the devices. The tests fill the fake store and peer, call startIdle, hand the manager its
 * events and then move the clock, because the fakes complete queued work through it. Assertions
 * made before the clock moves check what happens within the call itself; later ones check the
 * resulting state, texts and commands.
 */
#include "SwitchingFixture.h"
#include "support/CaseName.h"

using namespace pellow;
using namespace pellow::test;
using State = DeviceOwnershipState;

namespace {

TEST_F(SwitchingTest, peerReleasedWithAutoConnectOffPointsToTheOtherComputer)
{
    store.addDevice("A");
    setPreference(PreferenceKeys::autoConnect, false);
    startIdle();

    manager->handlePeerReleased();
    EXPECT_EQ(managerLog(), QStringList{"Peer released trackpad"});
    // The work waits for the peer link's current step to end.
    EXPECT_TRUE(states.empty());
    clock.runPending();
    EXPECT_EQ(manager->ownershipState(), State::released);
    EXPECT_EQ(manager->lastResult(), "Peer released. Check Nearby Devices");
    // Long enough for a delayed connect to show up in operations.
    advance(30);
    EXPECT_TRUE(store.operations.isEmpty());
    EXPECT_EQ(countLog("Peer released: auto-connect disabled"), 0);
}

TEST_F(SwitchingTest, peerReleasedWithAutoConnectTakesTheDevicesWithoutAskingBackOrDebounce)
{
    store.addDevice("A");
    // The wake-up attempt uses up this single failure, so the connect that follows the peer's
    // release falls back to the default outcome and succeeds.
    store.scriptConnects("A", {false});
    peer.setPeer(true);
    startIdle();
    Q_EMIT events.systemDidWake(); // an attempt that sets the debounce time and connects nothing
    advance(5);
    clearRecords();

    manager->handlePeerReleased();
    advance(10);
    EXPECT_EQ(texts, (QStringList{"Peer released: auto-connecting", "Quick connecting...", "Connected!"}));
    // No PLEASE_RELEASE goes out, since the peer has just let go.
    EXPECT_EQ(peer.sent, QStringList{"CONNECTED"});
    EXPECT_EQ(waker.wakes, 1);
}

TEST_F(SwitchingTest, peerReleasedWithoutDevicesOnlyShowsReleased)
{
    startIdle();
    manager->handlePeerReleased();
    clock.runPending();
    EXPECT_EQ(manager->ownershipState(), State::released);
    EXPECT_EQ(manager->lastResult(), "");
    EXPECT_EQ(countLog("Peer released: auto-connect skipped because no managed devices are configured"), 1);
}

// The usual exchange: the peer answers PLEASE_RELEASE and then reports RELEASED.
TEST_F(SwitchingTest, peerReleasedDuringOurTakeOverLeavesItRunning)
{
    store.addDevice("A");
    peer.setPeer(true);
    startIdle();

    manager->connect(false);
    // At 0.6 the peer's answer, due after 0.5 by default, is in, while a connect queued at that
    // moment needs until 1.5. The report thus arrives in the middle of the take-over.
    advance(0.6);
    manager->handlePeerReleased();
    clock.runPending();
    EXPECT_EQ(manager->ownershipState(), State::released);
    EXPECT_TRUE(manager->isSwitching());
    EXPECT_EQ(countLog("Peer released: auto-connect skipped because switching is already in progress"), 1);

    advance(10);
    EXPECT_EQ(manager->ownershipState(), State::thisMac);
    EXPECT_EQ(manager->lastResult(), "Connected!");
}

TEST_F(SwitchingTest, peerConnectedDuringOurTakeOverWinsOverItsLateResult)
{
    store.addDevice("A");
    peer.setPeer(true);
    startIdle();

    manager->connect(false);
    advance(0.6);
    manager->handlePeerConnected();
    EXPECT_EQ(managerLog().last(), "Peer connected to trackpad");
    clock.runPending();
    EXPECT_EQ(manager->ownershipState(), State::otherMac);
    EXPECT_EQ(manager->lastResult(), "Other Mac has pellow");
    EXPECT_FALSE(manager->isSwitching());
    EXPECT_EQ(notifier.calls, QStringList{"other"});

    advance(10);
    // The fake store cannot withdraw a queued connect, so the device still ends up connected. That
    // late success must neither change the state nor send CONNECTED.
    EXPECT_EQ(store.connectionStatus(), ConnectionStatus::allConnected);
    EXPECT_EQ(manager->ownershipState(), State::otherMac);
    EXPECT_EQ(peer.sent, QStringList{"PLEASE_RELEASE"});
}

struct PleaseReleaseCase {
    const char *name;
    QStringList devices;
    QString failing;
    bool reply;
    State state;
    QStringList sent;
};

class PleaseRelease : public SwitchingTest, public testing::WithParamInterface<PleaseReleaseCase> {};

TEST_P(PleaseRelease, answersAfterTheReleaseIsPublished)
{
    const PleaseReleaseCase &c = GetParam();
    for (const QString &id : c.devices)
        store.addDevice(id, true);
    if (!c.failing.isEmpty())
        store.failUnregister(c.failing);
    peer.setPeer(true);
    startIdle();
    // A vector rather than a flag, so that a second reply would fail the comparison. State and
    // sent commands are copied inside the callback to prove the order: state published, then the
    // reply, then RELEASED.
    std::vector<bool> replies;
    std::optional<State> stateAtReply;
    QStringList sentAtReply;

    manager->releaseForPeer([&](bool success) {
        replies.push_back(success);
        stateAtReply = manager->ownershipState();
        sentAtReply = peer.sent;
    });
    advance(10);

    EXPECT_EQ(replies, std::vector<bool>{c.reply});
    EXPECT_EQ(stateAtReply, c.state);
    EXPECT_TRUE(sentAtReply.isEmpty());
    EXPECT_EQ(peer.sent, c.sent);
    EXPECT_EQ(texts.first(), "Releasing...");
}

// In removalFails only A cannot be removed, yet the whole release counts as failed and nothing is
// sent. With noDevices there is nothing to remove and the peer still gets a success.
INSTANTIATE_TEST_SUITE_P(
    Cases, PleaseRelease,
    testing::Values(PleaseReleaseCase{"released", {"A", "B"}, {}, true, State::released, {"RELEASED"}},
                    PleaseReleaseCase{"removalFails", {"A", "B"}, "A", false, State::failed, {}},
                    PleaseReleaseCase{"noDevices", {}, {}, true, State::released, {"RELEASED"}}),
    pellow::test::CaseName());

TEST_F(SwitchingTest, secondPleaseReleaseWhileTheFirstRunsIsRefusedAtOnce)
{
    store.addDevice("A", true);
    peer.setPeer(true);
    startIdle();
    QStringList replies;

    manager->releaseForPeer([&](bool ok) { replies.append(ok ? "first ok" : "first failed"); });
    manager->releaseForPeer([&](bool ok) { replies.append(ok ? "second ok" : "second failed"); });
    // Checked before the clock moves: the refusal must come within the call, ahead of the first
    // release's answer.
    EXPECT_EQ(replies, QStringList{"second failed"});
    advance(10);
    EXPECT_EQ(replies, (QStringList{"second failed", "first ok"}));
    EXPECT_EQ(store.operations, QStringList{"unregister A"});
}

TEST_F(SwitchingTest, pleaseReleaseDuringOurTakeOverIsRefusedAndChangesNothing)
{
    store.addDevice("A");
    startIdle();
    manager->quickConnect(false);
    const QStringList before = texts;
    // Optional, so that a missing reply can be told from a refusal.
    std::optional<bool> reply;

    manager->releaseForPeer([&](bool ok) { reply = ok; });
    EXPECT_EQ(reply, false);
    EXPECT_EQ(texts, before);
    advance(10);
    EXPECT_EQ(manager->lastResult(), "Connected!");
    EXPECT_EQ(store.operations, QStringList{"connect A"});
}

} // namespace
