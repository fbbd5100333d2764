/*
 * Checks when the manager gives the devices up by itself. There are three ways to a release: a
 * timer of some hours that starts after a take-over, 20 s of screen lock or display sleep, and
 * system sleep, which releases at once. The preferences decide which of them apply, and a later
 * event, a peer message or a cancel can replace or end a release. The sleepHandled counter shows
 * how often the manager has let the system go to sleep, which has to be once for each sleep event.
 */
#include "SwitchingFixture.h"
#include "support/CaseName.h"

using namespace pellow;
using namespace pellow::test;
using State = DeviceOwnershipState;

namespace {

struct TimerCase {
    const char *name;
    bool autoRelease;
    bool autoConnect;
    // A positive value starts the timer, -1 chooses lock and display inactivity instead, and zero
    // or another negative value gives neither.
    double hours;
    // Expected as the last line after the take-over. Empty means that nothing follows "Connect:
    // SUCCESS".
    QString log;
    double releasesAfter; // seconds; 0 for never
};

class AutoReleaseTimer : public SwitchingTest, public testing::WithParamInterface<TimerCase> {};

TEST_P(AutoReleaseTimer, followsTheHoursAfterATakeOver)
{
    const TimerCase &c = GetParam();
    store.addDevice("A");
    peer.setPeer(true);
    setPreference(PreferenceKeys::autoRelease, c.autoRelease);
    setPreference(PreferenceKeys::autoConnect, c.autoConnect);
    setPreference(PreferenceKeys::autoReleaseHours, c.hours);
    startIdle();
    manager->quickConnect(false);
    advance(1);
    ASSERT_EQ(manager->lastResult(), "Connected!");
    EXPECT_EQ(managerLog().last(), c.log.isEmpty() ? "Connect: SUCCESS" : c.log);
    clearRecords();

    // The timer starts when the take-over ends, somewhere in the second already advanced. For one
    // hour, 1 + 3599 = 3600 s is therefore still too early and 3601 s is late enough. Rows that
    // never release are watched for ten hours.
    advance(c.releasesAfter > 0 ? c.releasesAfter - 1 : 10 * 3600);
    EXPECT_TRUE(store.operations.isEmpty());
    if (c.releasesAfter > 0) {
        advance(1);
        EXPECT_EQ(managerLog().first(), "Auto-release timer fired");
        EXPECT_EQ(store.operations, QStringList{"unregister A"});
        advance(5);
        EXPECT_EQ(texts, (QStringList{"Releasing...", "Released. Pair on other Mac"}));
        EXPECT_EQ(peer.sent, QStringList{"RELEASED"});
    }
}

// Auto-connect has no influence on the hours timer, whereas the releases on inactivity and sleep
// depend on it.
INSTANTIATE_TEST_SUITE_P(
    Settings, AutoReleaseTimer,
    testing::Values(
        TimerCase{"oneHour", true, true, 1, "Auto-release timer started: 1.000000h (3600.000000s)", 3600},
        TimerCase{"oneMinute", true, true, 1.0 / 60, "Auto-release timer started: 0.016667h (60.000000s)", 60},
        TimerCase{"autoConnectOff", true, false, 1, "Auto-release timer started: 1.000000h (3600.000000s)", 3600},
        TimerCase{"whenLocked", true, true, -1, "Auto-release: using lock and display inactivity", 0},
        TimerCase{"zeroHours", true, true, 0, {}, 0}, TimerCase{"otherNegative", true, true, -2, {}, 0},
        TimerCase{"autoReleaseOff", false, true, 1, {}, 0}),
    pellow::test::CaseName());

TEST_F(SwitchingTest, timerFiringDuringASwitchReleasesNothingAndIsNotRestarted)
{
    store.addDevice("A");
    store.addDevice("B");
    setPreference(PreferenceKeys::autoReleaseHours, 1.0 / 60);
    startIdle();
    manager->quickConnect(false);
    advance(5); // ends partial at 1 s: the timer runs until 61 s
    store.setConnected("A", false);
    store.setConnected("B", false);
    store.workerTime = Clock::Seconds(100);
    manager->quickConnect(false);

    // Goes from 5 s to 65 s, so the timer fires at 61 s in the middle of the second take-over,
    // whose worker needs 100 s.
    advance(60);
    EXPECT_EQ(countLog("Auto-release timer fired"), 1);
    EXPECT_EQ(store.operations.filter("unregister").size(), 0);
    EXPECT_TRUE(manager->isSwitching());
}

TEST_F(SwitchingTest, lockThenUnlockWithinTwentySecondsKeepsTheDevices)
{
    store.addDevice("A", true);
    startIdle();

    Q_EMIT events.screenLocked();
    advance(19);
    Q_EMIT events.screenUnlocked();
    advance(60);
    EXPECT_TRUE(store.operations.isEmpty());
    EXPECT_EQ(countLog("Screen unlock: auto-connect skipped because devices are already connected"), 1);
    EXPECT_EQ(manager->ownershipState(), State::thisMac);
}

TEST_F(SwitchingTest, stayingLockedReleasesAfterTwentySeconds)
{
    store.addDevice("A", true);
    peer.setPeer(true);
    startIdle();

    Q_EMIT events.screenLocked();
    advance(19.5);
    EXPECT_TRUE(store.operations.isEmpty());
    advance(0.5);
    EXPECT_EQ(store.operations, QStringList{"unregister A"});
    EXPECT_EQ(manager->lastResult(), "Screen lock: releasing...");
    EXPECT_EQ(countLog("Screen lock: releasing devices so the other Mac can take over"), 1);
    advance(5);
    EXPECT_EQ(texts, (QStringList{"Screen lock: releasing...", "Screen lock: released"}));
    EXPECT_EQ(manager->ownershipState(), State::released);
    EXPECT_EQ(peer.sent, QStringList{"RELEASED"});
}

TEST_F(SwitchingTest, laterDisplaySleepReplacesThePendingLockRelease)
{
    store.addDevice("A", true);
    startIdle();

    Q_EMIT events.screenLocked();
    advance(10);
    Q_EMIT events.screensDidSleep();
    advance(19);
    // The lock alone would have released at 20 s and it is now 29 s. One release is pending at a
    // time, and the display sleep at 10 s moved it to 30 s under its own reason.
    EXPECT_TRUE(store.operations.isEmpty());
    advance(5);
    EXPECT_EQ(texts, (QStringList{"Screen sleep: releasing...", "Screen sleep: released"}));
}

TEST_F(SwitchingTest, inactivityWithAnHoursTimerOnlyLogsTheSkip)
{
    store.addDevice("A", true);
    setPreference(PreferenceKeys::autoReleaseHours, 8.0);
    startIdle();

    Q_EMIT events.screenLocked();
    Q_EMIT events.screensDidSleep();
    advance(60);
    EXPECT_TRUE(store.operations.isEmpty());
    EXPECT_EQ(managerLog(), (QStringList{"Screen lock: inactive release skipped by auto-release settings",
                                         "Screen sleep: inactive release skipped by auto-release settings"}));
}

TEST_F(SwitchingTest, settingChangedDuringTheInactivityDelaySkipsTheRelease)
{
    store.addDevice("A", true);
    startIdle();

    Q_EMIT events.screenLocked();
    // The settings are read twice, at the lock and again when the 20 s are over. The log tells
    // which check refused: "inactive release skipped" comes from the first, "release skipped" from
    // the second.
    setPreference(PreferenceKeys::autoRelease, false);
    advance(20);
    EXPECT_TRUE(store.operations.isEmpty());
    EXPECT_EQ(managerLog(), QStringList{"Screen lock: release skipped by auto-release settings"});
}

TEST_F(SwitchingTest, autoConnectOffMeansNoReleaseOnSleepOrInactivityAndNoLog)
{
    store.addDevice("A", true);
    setPreference(PreferenceKeys::autoConnect, false);
    startIdle();

    Q_EMIT events.screenLocked();
    Q_EMIT events.systemWillSleep();
    // No time has been advanced: with nothing to release, sleep must not be kept waiting.
    EXPECT_EQ(sleepHandled, 1);
    advance(60);
    EXPECT_TRUE(store.operations.isEmpty());
    EXPECT_TRUE(managerLog().isEmpty());
}

TEST_F(SwitchingTest, withoutDevicesSleepAndInactivityChangeNothing)
{
    startIdle();
    Q_EMIT events.screenLocked();
    Q_EMIT events.systemWillSleep();
    EXPECT_EQ(sleepHandled, 1);
    advance(60);
    EXPECT_TRUE(texts.isEmpty());
    EXPECT_TRUE(states.empty());
}

struct SleepCase {
    const char *name;
    bool autoRelease;
    double hours;
    bool hasPeer;
    bool removalFails;
    QString finalText;
    QStringList sent;
};

class SystemSleep : public SwitchingTest, public testing::WithParamInterface<SleepCase> {};

// Sleep may go ahead once the release is over and the peer heard of it.
TEST_P(SystemSleep, releasesAtOnceAndThenLetsSleepGoAhead)
{
    const SleepCase &c = GetParam();
    store.addDevice("A", true);
    if (c.removalFails)
        store.failUnregister("A");
    peer.setPeer(c.hasPeer);
    setPreference(PreferenceKeys::autoRelease, c.autoRelease);
    setPreference(PreferenceKeys::autoReleaseHours, c.hours);
    startIdle();

    Q_EMIT events.systemWillSleep();
    EXPECT_EQ(manager->lastResult(), "System sleep: releasing...");
    EXPECT_EQ(store.operations, QStringList{"unregister A"});
    advance(0.5);
    EXPECT_EQ(sleepHandled, 0);
    advance(0.5);
    EXPECT_EQ(manager->lastResult(), c.finalText);
    EXPECT_EQ(peer.sent, c.sent);
    // A peer that was sent RELEASED still has to answer, so sleep waits for peer.answerTime more.
    // Without a message, because there is no peer or the removal failed, sleep goes ahead as soon
    // as the release ends.
    EXPECT_EQ(sleepHandled, c.sent.isEmpty() ? 1 : 0);
    advance(peer.answerTime.count());
    EXPECT_EQ(sleepHandled, 1);
}

// The rows with an hours timer and with auto-release off still release: these settings govern the
// timer and inactivity, not system sleep.
INSTANTIATE_TEST_SUITE_P(
    Cases, SystemSleep,
    testing::Values(SleepCase{"withPeer", true, -1, true, false, "System sleep: released", {"RELEASED"}},
                    SleepCase{"withoutPeer", true, -1, false, false, "System sleep: released", {}},
                    SleepCase{"removalFails", true, -1, true, true, "System sleep: release failed", {}},
                    SleepCase{"hoursTimer", true, 8, true, false, "System sleep: released", {"RELEASED"}},
                    SleepCase{"autoReleaseOff", false, -1, true, false, "System sleep: released", {"RELEASED"}}),
    pellow::test::CaseName());

TEST_F(SwitchingTest, supersededSleepReleaseLetsSleepGoAheadOnce)
{
    store.addDevice("A", true);
    startIdle();

    Q_EMIT events.systemWillSleep();
    manager->handlePeerConnected();
    // Runs what is already due without waiting for the removal's worker. The replaced release has
    // to let sleep go ahead now, and the worker's later end must not count a second time.
    clock.runPending();
    EXPECT_EQ(sleepHandled, 1);
    advance(10);
    EXPECT_EQ(sleepHandled, 1);
    EXPECT_EQ(manager->ownershipState(), State::otherMac);

    Q_EMIT events.systemWillSleep();
    manager->cancelSwitch();
    // A cancel lets sleep go ahead within the call itself, so no pending work has to run first.
    EXPECT_EQ(sleepHandled, 2);
    advance(10);
    EXPECT_EQ(sleepHandled, 2);
}

TEST_F(SwitchingTest, lockDuringATakeOverReleasesOverItTwentySecondsLater)
{
    store.addDevice("A");
    store.workerTime = Clock::Seconds(30);
    startIdle();
    manager->quickConnect(false);

    Q_EMIT events.screenLocked();
    // The connect's worker ends at 30 s, after the release has taken over at 20 s. Its late result
    // must neither change the text nor raise a notification.
    advance(20);
    EXPECT_EQ(manager->lastResult(), "Screen lock: releasing...");
    EXPECT_EQ(manager->currentOperation(), SwitchingOperation::releasing);
    advance(60);
    // The connect's worker ended first, yet its result is ignored.
    EXPECT_EQ(store.operations, (QStringList{"connect A", "unregister A"}));
    EXPECT_EQ(manager->lastResult(), "Screen lock: released");
    EXPECT_TRUE(notifier.calls.isEmpty());
}

} // namespace
