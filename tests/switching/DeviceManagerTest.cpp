/*
 * Checks the manager's direct entry points and its life cycle: the state after creation, change
 * signals, the hot key, a saved setup and destruction with work still pending. Devices, peer and
 * preferences are put into the fixture before the manager starts; the calls then act on the device
 * status read at that moment. Many expectations follow a call without any advance(), because the
 * manager updates its state and text before returning.
 */
#include "SwitchingFixture.h"
#include "support/CaseName.h"

using namespace pellow;
using namespace pellow::test;
using State = DeviceOwnershipState;

namespace {

TEST_F(SwitchingTest, freshManagerIsIdleAndEvaluatesTheLaunchAutoConnectTwoSecondsLater)
{
    start();
    EXPECT_EQ(manager->ownershipState(), State::unknown);
    EXPECT_EQ(manager->lastResult(), "");
    EXPECT_FALSE(manager->isSwitching());
    EXPECT_EQ(manager->currentOperation(), SwitchingOperation::none);
    EXPECT_EQ(managerLog(), QStringList{"Device manager started"});

    advance(1.5);
    EXPECT_EQ(countLog("Launch: evaluating auto-connect"), 0);
    advance(0.5);
    EXPECT_EQ(countLog("Launch: evaluating auto-connect"), 1);
}

TEST_F(SwitchingTest, propertiesAnnounceOnlyChanges)
{
    startIdle();
    int switching = 0;
    QObject::connect(manager.get(), &DeviceManager::isSwitchingChanged, [&] { ++switching; });

    manager->handleHotKey();
    manager->handleHotKey();
    manager->applySetup();
    // Three calls reach the same text, yet it is recorded once, since a value equal to the current
    // one is not announced.
    EXPECT_EQ(texts, QStringList{"No devices configured"});
    EXPECT_TRUE(states.empty()); // unknown was already shown
    EXPECT_EQ(switching, 0);

    manager->release();
    advance(1);
    // One signal for the start of the release and one for its end.
    EXPECT_EQ(switching, 2);
    EXPECT_EQ(manager->property("ownershipState").value<State>(), State::released);
    EXPECT_EQ(manager->property("lastResult").toString(), "Released. Pair on other Mac");
}

TEST_F(SwitchingTest, hotKeyWithoutDevicesShowsUnconfiguredOverAnyState)
{
    peer.setPeer(true);
    startIdle();
    manager->release();
    advance(1);
    ASSERT_EQ(manager->ownershipState(), State::released);

    manager->handleHotKey();
    EXPECT_EQ(manager->ownershipState(), State::unknown);
    EXPECT_EQ(manager->lastResult(), "No devices configured");
}

struct HotKeyCase {
    const char *name;
    QStringList connected; // of A and B
    QStringList texts;
    bool switching;
};

class HotKey : public SwitchingTest, public testing::WithParamInterface<HotKeyCase> {};

TEST_P(HotKey, connectsWhatIsMissingOrShowsTheStatus)
{
    const HotKeyCase &c = GetParam();
    store.addDevice("A", c.connected.contains("A"));
    store.addDevice("B", c.connected.contains("B"));
    peer.setPeer(true);
    setPreference(PreferenceKeys::autoReleaseHours, 1.0);
    startIdle();

    manager->handleHotKey();
    EXPECT_EQ(texts, c.texts);
    EXPECT_EQ(manager->isSwitching(), c.switching);
    EXPECT_EQ(peer.sent.isEmpty(), !c.switching);
    // Finding everything connected starts the timer at once. In the other rows the take-over is
    // still waiting for the peer, so there is no timer yet.
    EXPECT_EQ(countLog("Auto-release timer started: 1.000000h (3600.000000s)"), c.switching ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HotKey,
    testing::Values(HotKeyCase{"allConnected", {"A", "B"}, {"Already connected"}, false},
                    HotKeyCase{"oneOfTwo", {"A"}, {"Connecting missing devices...", "Asking peer to release..."}, true},
                    HotKeyCase{"none", {}, {"Connecting...", "Asking peer to release..."}, true}),
    pellow::test::CaseName());

TEST_F(SwitchingTest, hotKeyDuringATakeOverReconcilesIt)
{
    store.addDevice("A");
    store.addDevice("B");
    startIdle();
    manager->quickConnect(false);
    store.setConnected("B", true);

    // The hot key does not start a second take-over. It reads the status, finds B connected and A
    // missing, and ends the running switch with that result, so the operations stay those of the
    // first take-over.
    manager->handleHotKey();
    EXPECT_FALSE(manager->isSwitching());
    EXPECT_EQ(manager->lastResult(), "Partially connected");
    EXPECT_EQ(store.operations, (QStringList{"connect A", "connect B"}));
}

TEST_F(SwitchingTest, hotKeyCancelsAPendingInactivityRelease)
{
    store.addDevice("A", true);
    startIdle();

    Q_EMIT events.screenLocked();
    advance(10);
    manager->handleHotKey();
    advance(60);
    EXPECT_TRUE(store.operations.isEmpty());
    EXPECT_EQ(manager->lastResult(), "Already connected");
}

struct SetupCase {
    const char *name;
    bool autoConnect;
    bool hasPeer;
    QStringList connected; // of A and B
    // Read directly after applySetup() returns, before any take-over can change it.
    State stateBeforeAttempt;
    QStringList sentAfter2s;
    QString lastLog;
};

class ApplySetup : public SwitchingTest, public testing::WithParamInterface<SetupCase> {};

TEST_P(ApplySetup, refreshesTheStateAndConnectsADisconnectedSet)
{
    const SetupCase &c = GetParam();
    store.addDevice("A", c.connected.contains("A"));
    store.addDevice("B", c.connected.contains("B"));
    peer.setPeer(c.hasPeer);
    setPreference(PreferenceKeys::autoConnect, c.autoConnect);
    setPreference(PreferenceKeys::autoReleaseHours, 8.0);
    startIdle();

    manager->applySetup();
    EXPECT_EQ(manager->ownershipState(), c.stateBeforeAttempt);
    // The timer starts with the setup in each row, even when no device is connected.
    EXPECT_EQ(countLog("Auto-release timer started: 8.000000h (28800.000000s)"), 1);
    advance(2);
    EXPECT_EQ(peer.sent, c.sentAfter2s);
    EXPECT_EQ(managerLog().contains(c.lastLog), !c.lastLog.isEmpty());
    // The preference is checked before the gate, so nothing logs that auto-connect is off.
    EXPECT_EQ(countLog("Setup: auto-connect disabled"), 0);
}

// Setup takes over when no device is connected. A partial set is left as it is, unlike after a
// wake, which connects the missing devices. Without a peer the connect goes ahead and skips the
// request to release.
INSTANTIATE_TEST_SUITE_P(
    Cases, ApplySetup,
    testing::Values(
        SetupCase{
            "disconnectedWithPeer", true, true, {}, State::released, {"PLEASE_RELEASE"}, "Setup: auto-connecting"},
        SetupCase{
            "disconnectedWithoutPeer", true, false, {}, State::released, {}, "Force connect: skipping peer release"},
        SetupCase{"autoConnectOff", false, true, {}, State::released, {}, {}},
        SetupCase{"partial", true, true, {"A"}, State::partiallyThisMac, {}, {}}),
    pellow::test::CaseName());

TEST_F(SwitchingTest, applySetupWithoutDevicesShowsUnconfigured)
{
    startIdle();
    manager->applySetup();
    EXPECT_EQ(manager->ownershipState(), State::unknown);
    EXPECT_EQ(manager->lastResult(), "No devices configured");
}

TEST_F(SwitchingTest, delayedActionsOfADestroyedManagerDoNothing)
{
    store.addDevice("A");
    startIdle();
    manager->quickConnect(false);
    Q_EMIT events.systemDidWake();
    Q_EMIT events.screenLocked();
    // At this point a connect is running, a wake waits for its gate and a lock release is due in
    // 20 s. The 60 s below let each of them come due without a manager, and the later unlock must
    // not reach the destroyed object either.
    manager.reset();

    logs.clear();
    advance(60);
    Q_EMIT events.screenUnlocked();
    advance(60);
    EXPECT_TRUE(managerLog().isEmpty());
}

} // namespace
