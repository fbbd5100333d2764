/*
 * Checks when the manager takes the devices back by itself and when it holds back. The tests fill
 * the fixture with devices, preferences and a peer, create the manager, raise an event and move
 * simulated time with advance(). The path they follow is trigger, delay, gate, 0.9 s of settling,
 * a decision on the device status, the take-over and, if nothing connected, a retry 12 s later.
 * Results are read from recorded logs, texts, store operations and peer messages, so events and
 * advance() calls must keep their order.
 */
#include "SwitchingFixture.h"
#include "support/CaseName.h"

using namespace pellow;
using namespace pellow::test;
using State = DeviceOwnershipState;

namespace {

enum class Trigger { launch, systemWake, screenWake, screenUnlock, peerReleased, setup };

struct TriggerCase {
    const char *name;
    Trigger trigger;
    // Seconds from the trigger to the gate. The 0.9 s of settling comes on top, so a system wake
    // with 0.75 takes over 1.65 s after the event.
    double delay;
    QString reason;
    bool asksPeer;
    bool gateReadsPreference; // else the caller reads "autoConnect" first and logs nothing
    bool heldOffByRecentAttempt;
    // Counted after the first attempt, so 2 allows three take-overs in all.
    int maxRetries;
    bool cancelsInactiveRelease;
};

class AutoConnectTrigger : public SwitchingTest, public testing::WithParamInterface<TriggerCase> {
protected:
    // Fires the trigger; launch is the creation of the manager.
    void fire(Trigger trigger)
    {
        switch (trigger) {
        case Trigger::launch:
            start();
            return;
        case Trigger::systemWake:
            Q_EMIT events.systemDidWake();
            return;
        case Trigger::screenWake:
            Q_EMIT events.screensDidWake();
            return;
        case Trigger::screenUnlock:
            Q_EMIT events.screenUnlocked();
            return;
        case Trigger::peerReleased:
            manager->handlePeerReleased();
            return;
        case Trigger::setup:
            manager->applySetup();
            return;
        }
    }
    // Call this before fire(). For launch it creates nothing, because fire() has to create the
    // manager itself and the delay counts from that moment; the other triggers need a manager that
    // already exists.
    void prepare(Trigger trigger)
    {
        if (trigger != Trigger::launch)
            startIdle();
    }
};

// Brackets the start of the take-over between 0.85 s and 0.95 s after the gate. For launch that
// means no display wake at 2.85 s and one at 2.95 s.
TEST_P(AutoConnectTrigger, takesTheDevicesBackAfterTheDelayAndTheSettling)
{
    const TriggerCase &c = GetParam();
    store.addDevice("A");
    peer.setPeer(true);
    prepare(c.trigger);

    fire(c.trigger);
    advance(c.delay + 0.85);
    EXPECT_EQ(waker.wakes, 0);
    advance(0.1);
    EXPECT_EQ(waker.wakes, 1);
    EXPECT_TRUE(logs.contains("DeviceManager", log::Level::Info, c.reason + ": auto-connecting"));
    EXPECT_TRUE(logs.contains("DeviceManager", log::Level::Info, "Waking display via caffeinate"));
    EXPECT_EQ(texts.first(), c.reason + ": auto-connecting");
    EXPECT_EQ(texts.at(1), c.asksPeer ? "Connecting..." : "Quick connecting...");

    advance(10);
    EXPECT_EQ(manager->lastResult(), "Connected!");
    EXPECT_EQ(peer.sent, c.asksPeer ? QStringList({"PLEASE_RELEASE", "CONNECTED"}) : QStringList{"CONNECTED"});
}

// Rows whose gate reads the preference log the refusal once, when the delay is over and not when
// the event arrives. The other rows stay silent because their caller stops before the gate.
TEST_P(AutoConnectTrigger, isOnlyLoggedWhenAutoConnectIsOff)
{
    const TriggerCase &c = GetParam();
    store.addDevice("A");
    setPreference(PreferenceKeys::autoConnect, false);
    prepare(c.trigger);

    fire(c.trigger);
    if (c.gateReadsPreference) {
        advance(c.delay - 0.05);
        EXPECT_EQ(countLog(c.reason + ": auto-connect disabled"), 0);
        advance(0.1);
        EXPECT_EQ(countLog(c.reason + ": auto-connect disabled"), 1);
        EXPECT_TRUE(states.empty());
    }
    advance(30);
    EXPECT_EQ(countLog(c.reason + ": auto-connect disabled"), c.gateReadsPreference ? 1 : 0);
    EXPECT_EQ(waker.wakes, 0);
    EXPECT_TRUE(store.operations.isEmpty());
}

// An attempt that passed the gate shortly before holds off the debounced triggers only.
TEST_P(AutoConnectTrigger, recentAttemptHoldsOffOnlyTheDebouncedTriggers)
{
    const TriggerCase &c = GetParam();
    store.addDevice("A", true);
    prepare(c.trigger);
    // Launch has no event to fire later, so the manager is created here and its own evaluation at
    // 2 s becomes the trigger under test.
    if (c.trigger == Trigger::launch)
        start();
    Q_EMIT events.systemDidWake(); // passes the gate 0.75 s later and finds A connected
    // Past the decision at 0.75 + 0.9 = 1.65 s but before the launch evaluation at 2 s. A can then
    // be disconnected in between, which gives a trigger that is let through something to take
    // over.
    advance(1.7);
    ASSERT_EQ(countLog("System wake: auto-connect skipped because devices are already connected"), 1);
    store.setConnected("A", false);

    if (c.trigger != Trigger::launch) // the launch evaluation comes 2 s after creation on its own
        fire(c.trigger);
    // The extra second covers the settling. A screen wake fired at 1.7 s reaches the gate at 2.45
    // s, 1.7 s after the attempt at 0.75 s, and is held off; a screen unlock reaches it at 2.2 s
    // and goes on.
    advance(c.delay + 1);
    EXPECT_EQ(countLog(c.reason + ": auto-connect skipped by debounce"), c.heldOffByRecentAttempt ? 1 : 0);
    EXPECT_EQ(countLog(c.reason + ": auto-connecting"), c.heldOffByRecentAttempt ? 0 : 1);
}

// A take-over that connects nothing is tried again 12 s later, maxRetries times.
TEST_P(AutoConnectTrigger, retriesATakeOverThatConnectsNothing)
{
    const TriggerCase &c = GetParam();
    store.addDevice("A");
    store.failAllConnects("A");
    peer.setPeer(true);
    prepare(c.trigger);

    fire(c.trigger);
    advance(600);
    QStringList attempts;
    for (int retries = 0; retries <= c.maxRetries; ++retries)
        attempts.append(c.reason + QString(" retry").repeated(retries) + ": auto-connecting");
    EXPECT_EQ(managerLog(log::Level::Info).filter(": auto-connecting"), attempts);
    // Each retry asks the peer anew, so an unlock with four retries sends the request five times.
    EXPECT_EQ(peer.sent.count("PLEASE_RELEASE"), c.asksPeer ? c.maxRetries + 1 : 0);
    EXPECT_EQ(manager->ownershipState(), State::failed);
}

// A is connected from the start, so no trigger has a take-over to make and the one operation that
// can appear is the release due 20 s after the lock. The trigger comes before that and either
// cancels the release or leaves it to run.
TEST_P(AutoConnectTrigger, cancelsAPendingInactivityReleaseOrLeavesIt)
{
    const TriggerCase &c = GetParam();
    store.addDevice("A", true);
    prepare(c.trigger);
    if (c.trigger == Trigger::launch)
        start();
    Q_EMIT events.screenLocked(); // releases 20 s later unless cancelled
    advance(5);

    if (c.trigger != Trigger::launch)
        fire(c.trigger);
    advance(30);
    EXPECT_EQ(store.operations, c.cancelsInactiveRelease ? QStringList{} : QStringList{"unregister A"});
    EXPECT_EQ(countLog("Screen lock: releasing devices so the other Mac can take over"),
              c.cancelsInactiveRelease ? 0 : 1);
}

// The unlock row combines the rules differently from the wakes: its gate reads the preference too,
// yet the debounce does not hold it off and it gets four retries instead of two.
INSTANTIATE_TEST_SUITE_P(
    Triggers, AutoConnectTrigger,
    testing::Values(
        TriggerCase{"launch", Trigger::launch, 2.0, "Launch", false, true, true, 2, false},
        TriggerCase{"systemWake", Trigger::systemWake, 0.75, "System wake", false, true, true, 2, true},
        TriggerCase{"screenWake", Trigger::screenWake, 0.75, "Screen wake", true, true, true, 2, true},
        TriggerCase{"screenUnlock", Trigger::screenUnlock, 0.5, "Screen unlock", true, true, false, 4, true},
        TriggerCase{"peerReleased", Trigger::peerReleased, 0, "Peer released", false, false, false, 2, false},
        TriggerCase{"setupWithPeer", Trigger::setup, 0, "Setup", true, false, false, 2, false}),
    pellow::test::CaseName());

struct SettleCase {
    const char *name;
    bool connectedAtTrigger;
    double changeAfter; // seconds after the gate
    bool takesOver;
};

class SettleReading : public SwitchingTest, public testing::WithParamInterface<SettleCase> {};

// The status 0.9 s after the gate decides, not the status at the trigger.
TEST_P(SettleReading, decidesOnTheThirdReading)
{
    const SettleCase &c = GetParam();
    store.addDevice("A", c.connectedAtTrigger);
    setPreference(PreferenceKeys::autoReleaseHours, 1.0);
    startIdle();

    Q_EMIT events.systemDidWake();
    // With 0.85 the status changes 1.6 s after the wake, just before the decision at 1.65 s. With
    // 0.95 it changes at 1.7 s, when the take-over has already begun.
    advance(0.75 + c.changeAfter);
    store.setConnected("A", !c.connectedAtTrigger);
    advance(1);
    EXPECT_EQ(waker.wakes, c.takesOver ? 1 : 0);
    EXPECT_EQ(store.operations.size(), c.takesOver ? 1 : 0);
    EXPECT_EQ(countLog("System wake: auto-connect skipped because devices are already connected"), c.takesOver ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, SettleReading,
                         testing::Values(SettleCase{"connectsBeforeDecision", false, 0.85, false},
                                         SettleCase{"connectsAfterDecision", false, 0.95, true},
                                         SettleCase{"dropsBeforeDecision", true, 0.85, true}),
                         pellow::test::CaseName());

// Finding everything connected still counts as an attempt: it updates the ownership, starts the
// hours timer and sets the debounce. The screen wake reaches the gate at 2.75 s, 2 s after the
// first pass, and is skipped.
TEST_F(SwitchingTest, wakeWithEverythingConnectedShowsThisComputerAndSetsTheDebounce)
{
    store.addDevice("A", true);
    setPreference(PreferenceKeys::autoReleaseHours, 1.0);
    startIdle();

    Q_EMIT events.systemDidWake();
    advance(2);
    EXPECT_EQ(manager->ownershipState(), State::thisMac);
    EXPECT_EQ(manager->lastResult(), "");
    EXPECT_EQ(waker.wakes, 0);
    EXPECT_EQ(countLog("Auto-release timer started: 1.000000h (3600.000000s)"), 1);

    Q_EMIT events.screensDidWake();
    advance(2);
    EXPECT_EQ(countLog("Screen wake: auto-connect skipped by debounce"), 1);
}

TEST_F(SwitchingTest, wakeWithAPartialSetConnectsTheMissingDevices)
{
    store.addDevice("A", true);
    store.addDevice("B");
    startIdle();

    Q_EMIT events.systemDidWake();
    advance(1.7);
    EXPECT_EQ(texts, (QStringList{"System wake: connecting missing devices", "Connecting missing devices...",
                                  "Partially connected"}));
    // The take-over goes through the whole set, so A gets a connect as well although it is already
    // connected.
    EXPECT_EQ(store.operations, (QStringList{"connect A", "connect B"}));
}

TEST_F(SwitchingTest, debounceSkipsASecondTriggerWithinTwelveSecondsButNotAnUnlock)
{
    store.addDevice("A");
    store.failAllConnects("A");
    startIdle();

    Q_EMIT events.systemDidWake();
    advance(5);
    Q_EMIT events.screensDidWake();
    advance(1);
    EXPECT_EQ(countLog("Screen wake: auto-connect skipped by debounce"), 1);

    Q_EMIT events.screenUnlocked();
    advance(1);
    EXPECT_EQ(countLog("Screen unlock: auto-connect skipped by debounce"), 0);
    EXPECT_EQ(countLog("Screen unlock: auto-connect skipped because switching is already in progress"), 0);
}

// A skipped trigger must not restart the 12 s. The second wake reaches the gate at 12.25 s and is
// skipped; the third reaches it at 13.25 s, 12.5 s after the first pass, and goes through. Were
// the skip counted as an attempt, the third would come 1 s after it and be skipped too.
TEST_F(SwitchingTest, debounceEndsTwelveSecondsAfterTheLastAttemptThatPassed)
{
    store.addDevice("A", true);
    startIdle();

    Q_EMIT events.systemDidWake(); // passes at 0.75 s
    advance(11.5);
    Q_EMIT events.systemDidWake(); // 11.5 s after: skipped
    advance(1);
    Q_EMIT events.systemDidWake(); // 12.5 s after the first that passed
    advance(2);
    EXPECT_EQ(countLog("System wake: auto-connect skipped by debounce"), 1);
    EXPECT_EQ(countLog("System wake: auto-connect skipped because devices are already connected"), 2);
}

enum class Between { nothing, hotKey, setup, suspendForAnHour, clockSetBackAnHour };

struct DebounceCase {
    const char *name;
    Between between;
    bool heldOff;
};

class DebounceBetweenTriggers : public SwitchingTest, public testing::WithParamInterface<DebounceCase> {};

// The hot key and a saved setup reset the debounce. It counts calendar time:
// the hours of a suspend count although monotonic time stands still meanwhile,
// and a clock set back holds nothing off.
TEST_P(DebounceBetweenTriggers, holdsOffTheSecondTriggerOnlyWhenNothingResetItOrTimePassed)
{
    store.addDevice("A", true);
    startIdle();
    Q_EMIT events.systemDidWake(); // passes the gate at 0.75 s
    advance(2);

    switch (GetParam().between) {
    case Between::nothing:
        break;
    case Between::hotKey:
        manager->handleHotKey();
        break;
    case Between::setup:
        manager->applySetup();
        break;
    case Between::suspendForAnHour:
        // Calendar time alone jumps, so the second gate finds 2 + 3600 = 3602 s since the first
        // pass.
        clock.setWallNow(clock.wallNow().addSecs(3600));
        break;
    case Between::clockSetBackAnHour:
        // The time since the first pass becomes 2 - 3600 = -3598 s. That is below 12 s, so a plain
        // comparison would hold triggers off for about an hour; a negative age has to count as
        // expired.
        clock.setWallNow(clock.wallNow().addSecs(-3600));
        break;
    }
    Q_EMIT events.screensDidWake();
    advance(2);
    EXPECT_EQ(countLog("Screen wake: auto-connect skipped by debounce"), GetParam().heldOff ? 1 : 0);
    EXPECT_EQ(countLog("Screen wake: auto-connect skipped because devices are already connected"),
              GetParam().heldOff ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, DebounceBetweenTriggers,
                         testing::Values(DebounceCase{"nothing", Between::nothing, true},
                                         DebounceCase{"hotKey", Between::hotKey, false},
                                         DebounceCase{"setup", Between::setup, false},
                                         DebounceCase{"suspendForAnHour", Between::suspendForAnHour, false},
                                         DebounceCase{"clockSetBackAnHour", Between::clockSetBackAnHour, false}),
                         pellow::test::CaseName());

TEST_F(SwitchingTest, triggerDuringAReleaseIsSkipped)
{
    store.addDevice("A", true);
    // Keeps the release running past the gate at 0.75 s. The log line is expected by 1 s, before
    // the settling would end at 1.65 s, so it is the gate that refuses.
    store.workerTime = Clock::Seconds(5);
    startIdle();
    manager->release();

    Q_EMIT events.systemDidWake();
    advance(1);
    EXPECT_EQ(countLog("System wake: auto-connect skipped because switching is already in progress"), 1);
}

TEST_F(SwitchingTest, launchWithTheDevicesOnTheOtherComputerQuickConnectsWithoutAsking)
{
    store.addDevice("A");
    peer.setPeer(true);
    start();
    manager->handlePeerConnected();
    advance(10);
    EXPECT_EQ(texts.first(), "Other Mac has pellow");
    EXPECT_EQ(peer.sent, QStringList{"CONNECTED"});
    EXPECT_EQ(manager->lastResult(), "Connected!");
}

TEST_F(SwitchingTest, retriesAreAnnouncedAndFollowTwelveSecondsAfterTheFailedTakeOver)
{
    store.addDevice("A");
    store.failAllConnects("A");
    peer.setPeer(true);
    startIdle();

    Q_EMIT events.screenUnlocked();
    advance(600);

    const QString reason = "Screen unlock";
    QStringList scheduled;
    // The count falls while the reason grows: remaining=4 goes with the plain reason, remaining=1
    // with three times " retry". The fourth retry schedules nothing more.
    for (int remaining = 4; remaining >= 1; --remaining)
        scheduled.append(reason + QString(" retry").repeated(4 - remaining) +
                         ": scheduling auto-connect retry, remaining=" + QString::number(remaining));
    EXPECT_EQ(managerLog(log::Level::Info).filter("scheduling auto-connect retry"), scheduled);
    // Each take-over makes its fallback pass before the retry is scheduled.
    EXPECT_EQ(store.operations.size(), 10);
    EXPECT_EQ(texts.count(reason + " retry: retrying..."), 1);

    const double firstEnd = publishedAt(reason + ": retrying...");
    // A retry does not wait the trigger's 0.5 s again but settles for 0.9 s like the first
    // attempt, so its take-over starts 12.9 s after the failure text.
    EXPECT_NEAR(publishedAt(reason + " retry: auto-connecting") - firstEnd, 12.0 + 0.9, 1e-9);
}

// A keeps failing and B fails at first, so the first take-over connects nothing and a retry
// follows. That retry gets B, and one device is enough to end the chain although A is missing and
// a second retry was still allowed.
TEST_F(SwitchingTest, partialSuccessStopsTheRetries)
{
    store.addDevice("A");
    store.addDevice("B");
    store.failAllConnects("A");
    store.scriptConnects("B", {false});
    startIdle();

    Q_EMIT events.systemDidWake();
    advance(600);
    EXPECT_EQ(managerLog().filter(": auto-connecting"),
              (QStringList{"System wake: auto-connecting", "System wake retry: auto-connecting"}));
    EXPECT_EQ(manager->ownershipState(), State::partiallyThisMac);
    EXPECT_EQ(manager->lastResult(), "Partially connected");
}

enum class Interruption { release, pleaseRelease, connect, quickConnect, hotKey, setup, peerConnected, sleep };

struct RetryCancelCase {
    const char *name;
    Interruption interruption;
};

// A wake whose take-over connected nothing, its retry due 12 s later.
class PendingRetry : public SwitchingTest {
protected:
    // Four seconds cover the decision at 1.65 s and the failed take-over but end well before the
    // retry. The assertion makes sure a retry is really waiting before a test interrupts it.
    void SetUp() override
    {
        store.addDevice("A");
        store.failAllConnects("A");
        startIdle();
        Q_EMIT events.systemDidWake();
        advance(4);
        ASSERT_EQ(manager->lastResult(), "System wake: retrying...");
    }
};

class RetryCancellation : public PendingRetry, public testing::WithParamInterface<RetryCancelCase> {};

// The 60 s go far past the moment the retry was due. The second check catches a retry that stayed
// alive and was merely turned away by a switch the interruption had started.
TEST_P(RetryCancellation, pendingRetryNeverRuns)
{
    switch (GetParam().interruption) {
    case Interruption::release:
        manager->release();
        break;
    case Interruption::pleaseRelease:
        manager->releaseForPeer([](bool) {});
        break;
    case Interruption::connect:
        manager->connect(false);
        break;
    case Interruption::quickConnect:
        manager->quickConnect(false);
        break;
    case Interruption::hotKey:
        manager->handleHotKey();
        break;
    case Interruption::setup:
        manager->applySetup();
        break;
    case Interruption::peerConnected:
        manager->handlePeerConnected();
        break;
    case Interruption::sleep:
        Q_EMIT events.systemWillSleep();
        break;
    }
    advance(60);
    EXPECT_EQ(countLog("System wake retry: auto-connecting"), 0);
    EXPECT_EQ(countLog("System wake retry: auto-connect skipped because switching is already in progress"), 0);
}

INSTANTIATE_TEST_SUITE_P(Interruptions, RetryCancellation,
                         testing::Values(RetryCancelCase{"release", Interruption::release},
                                         RetryCancelCase{"pleaseRelease", Interruption::pleaseRelease},
                                         RetryCancelCase{"connect", Interruption::connect},
                                         RetryCancelCase{"quickConnect", Interruption::quickConnect},
                                         RetryCancelCase{"hotKey", Interruption::hotKey},
                                         RetryCancelCase{"setup", Interruption::setup},
                                         RetryCancelCase{"peerConnected", Interruption::peerConnected},
                                         RetryCancelCase{"sleep", Interruption::sleep}),
                         pellow::test::CaseName());

TEST_F(PendingRetry, cancellingTheRetrysTakeOverEndsTheRetries)
{
    // The retry's own take-over is cancelled: no further retry follows.
    for (int step = 0; step < 300 && !manager->isSwitching(); ++step)
        advance(0.05);
    // The loop covers up to 300 * 0.05 = 15 s, more than the 12.9 s the retry can need, in short
    // steps so that it stops while the take-over is under way. Without this check a loop that ran
    // out would go unnoticed.
    ASSERT_TRUE(manager->isSwitching());
    manager->cancelSwitch();
    advance(120);
    EXPECT_EQ(managerLog().filter(": auto-connecting"),
              (QStringList{"System wake: auto-connecting", "System wake retry: auto-connecting"}));
}

} // namespace
