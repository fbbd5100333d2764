/*
 * Checks how connect() and quickConnect() take devices over: asking the peer, queueing store
 * connects, publishing results, notifying and telling the peer. connect() first asks a peer that
 * is set to release, and falls back to a quick pass when nothing connected; quickConnect() does
 * neither. The store connects devices one after another, 1 s each unless a test sets workerTime,
 * while a poll looks for the first one that is here. A take-over can thus end early as partial and
 * be completed by the last worker. Tests prepare the fakes, call startIdle(), act, then advance
 * the clock.
 */
#include "SwitchingFixture.h"
#include "support/CaseName.h"

using namespace pellow;
using namespace pellow::test;
using Answer = FakePeerLink::Answer;
using State = DeviceOwnershipState;

namespace {

struct PeerCase {
    const char *name;
    bool hasPeer;
    Answer answer;
    QStringList texts;
    QStringList sent;
    QString peerLog;
    log::Level peerLogLevel;
};

class TakeOverWithPeer : public SwitchingTest, public testing::WithParamInterface<PeerCase> {};

// Whatever the answer, the device connects once, the state ends as thisMac and one notification
// goes out; only the texts, the messages to the peer and the log differ.
TEST_P(TakeOverWithPeer, connectsWhateverThePeerAnswers)
{
    const PeerCase &c = GetParam();
    store.addDevice("A");
    peer.setPeer(c.hasPeer);
    peer.releaseAnswer = c.answer;
    startIdle();

    manager->connect(false);
    // Checked before the clock moves: connect() sets state and operation within the call itself.
    EXPECT_TRUE(manager->isSwitching());
    EXPECT_EQ(manager->currentOperation(), SwitchingOperation::connecting);
    EXPECT_EQ(manager->ownershipState(), State::switchingToThisMac);
    advance(10);

    EXPECT_EQ(texts, c.texts);
    EXPECT_EQ(peer.sent, c.sent);
    EXPECT_EQ(store.operations, QStringList{"connect A"});
    EXPECT_EQ(manager->ownershipState(), State::thisMac);
    EXPECT_FALSE(manager->isSwitching());
    EXPECT_EQ(manager->currentOperation(), SwitchingOperation::none);
    EXPECT_EQ(notifier.calls, QStringList{"here"});
    EXPECT_TRUE(logs.contains("DeviceManager", log::Level::Info, "Connect: starting"));
    EXPECT_TRUE(logs.contains("DeviceManager", log::Level::Info, "Connect: SUCCESS"));
    if (!c.peerLog.isEmpty()) {
        EXPECT_TRUE(logs.contains("DeviceManager", c.peerLogLevel, c.peerLog));
    }
}

// Without a peer the asking step is left out, and so is CONNECTED at the end. A release brings
// back "Connecting...", which is why it appears twice. A refusal goes on as a quick connect,
// logged as an error, and the peer is still told CONNECTED.
INSTANTIATE_TEST_SUITE_P(
    Answers, TakeOverWithPeer,
    testing::Values(
        PeerCase{"noPeer", false, Answer::success, {"Connecting...", "Connected!"}, {}, {}, log::Level::Info},
        PeerCase{"peerReleases",
                 true,
                 Answer::success,
                 {"Connecting...", "Asking peer to release...", "Connecting...", "Connected!"},
                 {"PLEASE_RELEASE", "CONNECTED"},
                 "Connect: peer released, proceeding",
                 log::Level::Info},
        PeerCase{"peerRefuses",
                 true,
                 Answer::failed,
                 {"Connecting...", "Asking peer to release...", "Peer unavailable. Quick connecting...", "Connected!"},
                 {"PLEASE_RELEASE", "CONNECTED"},
                 "Connect: peer did not release, switching to quick connect fallback",
                 log::Level::Error}),
    pellow::test::CaseName());

TEST_F(SwitchingTest, peerThatNeverAnswersHoldsTheTakeOverUntilCancelledAndItsLateAnswerIsIgnored)
{
    store.addDevice("A");
    peer.setPeer(true);
    peer.releaseAnswer = Answer::never;
    startIdle();

    manager->connect(false);
    // A full virtual minute brings no time-out: the manager keeps waiting and leaves the store
    // alone until cancelled.
    advance(60);
    EXPECT_EQ(manager->lastResult(), "Asking peer to release...");
    EXPECT_TRUE(store.operations.isEmpty());

    manager->cancelSwitch();
    EXPECT_EQ(manager->lastResult(), "Cancelled");
    // No device was connected when the wait was cancelled, so the state is released.
    EXPECT_EQ(manager->ownershipState(), State::released);
    EXPECT_FALSE(manager->isSwitching());

    // A newer take-over runs when the old answer finally arrives.
    manager->quickConnect(false);
    peer.answerWithheld(true);
    advance(10);
    EXPECT_EQ(store.operations, QStringList{"connect A"});
    EXPECT_EQ(texts.last(), "Connected!");
    // The one "Connecting..." is from the cancelled connect(). Had the old answer been acted on, a
    // second would follow, as it does in the peerReleases case.
    EXPECT_EQ(texts.count("Connecting..."), 1);
    EXPECT_FALSE(logs.contains("DeviceManager", log::Level::Info, "Connect: peer released, proceeding"));
}

// The expected texts, state, operations and sent hold as soon as the call returns; notifications
// is the list at the end.
struct StartCase {
    const char *name;
    bool quick;
    bool connectMissing;
    QStringList connected; // of A and B
    QStringList texts;
    State state;
    QStringList operations;
    QStringList notifications;
    QStringList sent;
    // The devices queued all connect later, which completes the result.
    bool completesLater = false;
};

class TakeOverStart : public SwitchingTest, public testing::WithParamInterface<StartCase> {};

TEST_P(TakeOverStart, startsOrEndsAtOnceByTheStatus)
{
    const StartCase &c = GetParam();
    store.addDevice("A", c.connected.contains("A"));
    store.addDevice("B", c.connected.contains("B"));
    peer.setPeer(true);
    setPreference(PreferenceKeys::autoReleaseHours, 1.0);
    startIdle();

    if (c.quick)
        manager->quickConnect(c.connectMissing);
    else
        manager->connect(c.connectMissing);
    // The result is there before any worker run ended.
    EXPECT_EQ(texts, c.texts);
    EXPECT_EQ(manager->ownershipState(), c.state);
    EXPECT_FALSE(manager->isSwitching());
    EXPECT_EQ(store.operations, c.operations);
    EXPECT_EQ(notifier.calls, c.completesLater ? QStringList() : c.notifications);
    EXPECT_EQ(peer.sent, c.sent);
    // The timer starts even when the call connected nothing anew, and once only: 1.0 h times 3600
    // gives the 3600 s in the message.
    EXPECT_EQ(countLog("Auto-release timer started: 1.000000h (3600.000000s)"), 1);

    advance(10);
    EXPECT_EQ(manager->ownershipState(), c.completesLater ? State::thisMac : c.state);
    EXPECT_EQ(texts, c.completesLater ? c.texts + QStringList{"Connected!"} : c.texts);
    // A notification that waited for the queued devices tells how it ended.
    EXPECT_EQ(notifier.calls, c.notifications);
    EXPECT_EQ(peer.sent, c.sent);
}

// In the first three cases the call ends on the status alone: no store operation, no notification,
// nothing to the peer. In the last, A is already here, so the result is partial at once; A and B
// are both queued, and B's worker then turns it into "Connected!" with one notification, while
// CONNECTED is not sent again.
INSTANTIATE_TEST_SUITE_P(
    Cases, TakeOverStart,
    testing::Values(
        StartCase{"allConnected", false, true, {"A", "B"}, {"Already connected"}, State::thisMac, {}, {}, {}},
        StartCase{
            "partialWithoutMissing", false, false, {"A"}, {"Partially connected"}, State::partiallyThisMac, {}, {}, {}},
        StartCase{"quickPartialWithoutMissing",
                  true,
                  false,
                  {"A"},
                  {"Partially connected"},
                  State::partiallyThisMac,
                  {},
                  {},
                  {}},
        StartCase{"quickPartialWithMissing",
                  true,
                  true,
                  {"A"},
                  {"Connecting missing devices...", "Partially connected"},
                  State::partiallyThisMac,
                  {"connect A", "connect B"},
                  {"here"},
                  {"CONNECTED"},
                  true}),
    pellow::test::CaseName());

TEST_F(SwitchingTest, connectMissingWithAPeerAsksFirstAndReportsThePartialSet)
{
    store.addDevice("A", true);
    store.addDevice("B");
    peer.setPeer(true);
    startIdle();

    manager->connect(true);
    // Half a second is before the first worker ends at 1 s, so "Partially connected" can only rest
    // on A, which was here from the start.
    advance(0.5);
    EXPECT_EQ(texts, (QStringList{"Connecting missing devices...", "Asking peer to release...", "Connecting...",
                                  "Partially connected"}));
    EXPECT_EQ(peer.sent, (QStringList{"PLEASE_RELEASE", "CONNECTED"}));
    EXPECT_EQ(store.operations, (QStringList{"connect A", "connect B"}));
}

TEST_F(SwitchingTest, firstConnectedDeviceSeenByThePollEndsTheTakeOverAndTheLastOneCompletesIt)
{
    store.addDevice("A");
    store.addDevice("B");
    peer.setPeer(true);
    startIdle();

    manager->quickConnect(false);
    advance(1.9);
    // A's worker ends at 1 s, B's at 2 s; the poll reads every 0.25 s.
    EXPECT_DOUBLE_EQ(publishedAt("Partially connected"), 1.0);
    EXPECT_EQ(manager->ownershipState(), State::partiallyThisMac);
    EXPECT_TRUE(notifier.calls.isEmpty()) << "the notification waits for the devices still being connected";
    // The peer is told at the partial result, not after the last device, and is told once.
    EXPECT_EQ(peer.sent, QStringList{"CONNECTED"});

    // When B's worker ends, every device is here: the result and the one notification say so.
    advance(10);
    EXPECT_DOUBLE_EQ(publishedAt("Connected!"), 2.0);
    EXPECT_EQ(manager->ownershipState(), State::thisMac);
    EXPECT_EQ(notifier.calls, QStringList{"here"});
    EXPECT_EQ(peer.sent, QStringList{"CONNECTED"});
}

TEST_F(SwitchingTest, aTakeOverThatEndedPartialStaysPartialWhenADeviceFails)
{
    store.addDevice("A");
    store.addDevice("B");
    // B fails after A has already ended the take-over as partial. The failure must not turn that
    // into failed; it only settles the waiting notification as "some here".
    store.failAllConnects("B");
    startIdle();

    manager->quickConnect(false);
    advance(10);
    EXPECT_EQ(manager->ownershipState(), State::partiallyThisMac);
    EXPECT_EQ(manager->lastResult(), "Partially connected");
    EXPECT_EQ(notifier.calls, QStringList{"some here"});
}

TEST_F(SwitchingTest, aNewerOperationIsNotOverwrittenWhenTheEarlyFinishedTakeOverCompletes)
{
    store.addDevice("A");
    store.addDevice("B");
    startIdle();

    manager->quickConnect(false);
    advance(1.5);
    // Must hold first, as release() does nothing while a take-over still runs. At 1.5 s A has
    // ended it and B's worker is still busy.
    ASSERT_EQ(manager->ownershipState(), State::partiallyThisMac);
    manager->release();
    advance(10);
    EXPECT_NE(manager->lastResult(), "Connected!");
    // The notification that waited for B is dropped with the take-over it belonged to.
    EXPECT_TRUE(notifier.calls.isEmpty());
}

struct PollCase {
    const char *name;
    int devices;
    // Seconds per device; workers run one after another, so the second device ends at twice this.
    double workerTime;
    double partialAt; // -1: never published
    double connectedAt;
};

class ProgressPoll : public SwitchingTest, public testing::WithParamInterface<PollCase> {};

// The poll reads every 0.25 s until 5.75 s and ends the take-over at the first
// device it sees; the last worker's end publishes at once what it found.
TEST_P(ProgressPoll, publishesAtThePollOrWhenTheLastWorkerEnds)
{
    const PollCase &c = GetParam();
    for (int i = 0; i < c.devices; ++i)
        store.addDevice(QString(QChar(u'A' + i)));
    store.workerTime = Clock::Seconds(c.workerTime);
    startIdle();

    manager->quickConnect(false);
    advance(20);
    // A -1 compares as well, since publishedAt() gives it for a text never published. The
    // tolerance absorbs rounding in added-up times.
    EXPECT_NEAR(publishedAt("Partially connected"), c.partialAt, 1e-9);
    EXPECT_NEAR(publishedAt("Connected!"), c.connectedAt, 1e-9);
    EXPECT_EQ(notifier.calls, QStringList{"here"});
}

// One device never passes through partial: ending at 0.3 s, between the polls at 0.25 s and 0.5 s,
// it is published at 0.3 s. Two at 0.2 s each end at 0.2 s and 0.4 s, so the poll at 0.25 s sees
// only the first. At 0.1 s each, both are done by 0.2 s, before a poll. At 5.8 s each, the first
// misses the last poll at 5.75 s, so nothing is published until 11.6 s.
INSTANTIATE_TEST_SUITE_P(
    Timing, ProgressPoll,
    testing::Values(PollCase{"oneBetweenPolls", 1, 0.3, -1, 0.3}, PollCase{"oneAfterTheLastPoll", 1, 5.8, -1, 5.8},
                    PollCase{"oneSlow", 1, 11.0, -1, 11.0}, PollCase{"twoBeforeTheFirstPoll", 2, 0.1, -1, 0.2},
                    PollCase{"twoAMomentApart", 2, 0.2, 0.25, 0.4}, PollCase{"twoAfterTheLastPoll", 2, 5.8, -1, 11.6}),
    pellow::test::CaseName());

struct FallbackCase {
    const char *name;
    bool quick;
    std::vector<bool> outcomes;
    QStringList texts;
    State state;
    int connects;
};

class ConnectFallback : public SwitchingTest, public testing::WithParamInterface<FallbackCase> {};

TEST_P(ConnectFallback, connectTriesOnceMoreWhenNothingConnected)
{
    const FallbackCase &c = GetParam();
    store.addDevice("A");
    store.scriptConnects("A", c.outcomes);
    peer.setPeer(true);
    startIdle();
    int completions = 0;

    if (c.quick)
        manager->quickConnect(false, [&] { ++completions; });
    else
        manager->connect(false, [&] { ++completions; });
    advance(30);

    EXPECT_EQ(texts, c.texts);
    EXPECT_EQ(manager->ownershipState(), c.state);
    EXPECT_EQ(store.operations.size(), c.connects);
    // The callback runs when the whole operation is over, not once per pass.
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(countErrorLog("Connect: no devices connected, falling back to quick connect"), c.quick ? 0 : 1);
}

const QString kTurnOffAndOn = QStringLiteral("Turn the device off and on, then try again.");

// In bothPassesFail the script has a third entry that would succeed; ending as failed with two
// connects shows that there is no third try. In quickConnectHasNoFallback the second entry is
// never reached.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConnectFallback,
    testing::Values(FallbackCase{"secondPassConnects",
                                 false,
                                 {false, true},
                                 {"Connecting...", "Asking peer to release...", "Connecting...", kTurnOffAndOn,
                                  "Connect failed. Quick connecting...", "Connected!"},
                                 State::thisMac,
                                 2},
                    FallbackCase{"bothPassesFail",
                                 false,
                                 {false, false, true},
                                 {"Connecting...", "Asking peer to release...", "Connecting...", kTurnOffAndOn,
                                  "Connect failed. Quick connecting...", kTurnOffAndOn},
                                 State::failed,
                                 2},
                    FallbackCase{"quickConnectHasNoFallback",
                                 true,
                                 {false, true},
                                 {"Quick connecting...", kTurnOffAndOn},
                                 State::failed,
                                 1}),
    pellow::test::CaseName());

TEST_F(SwitchingTest, failedTakeOverPassesThroughFailedAndSendsNothing)
{
    store.addDevice("A");
    store.failAllConnects("A");
    peer.setPeer(true);
    startIdle();

    manager->connect(false);
    advance(30);
    // Each of the two passes publishes its start and its failure. The second pass does not ask the
    // peer again, so one PLEASE_RELEASE is sent.
    EXPECT_EQ(states,
              (std::vector<State>{State::switchingToThisMac, State::failed, State::switchingToThisMac, State::failed}));
    EXPECT_EQ(peer.sent, QStringList{"PLEASE_RELEASE"});
    EXPECT_TRUE(notifier.calls.isEmpty());
}

TEST_F(SwitchingTest, cancelledTakeOverIgnoresDevicesThatConnectLater)
{
    store.addDevice("A");
    startIdle();

    manager->quickConnect(false);
    // Half of A's 1 s: cancelling does not stop the worker, which goes on and connects A.
    advance(0.5);
    manager->cancelSwitch();
    EXPECT_EQ(manager->ownershipState(), State::released);
    EXPECT_EQ(manager->lastResult(), "Cancelled");
    EXPECT_EQ(manager->currentOperation(), SwitchingOperation::none);

    advance(10);
    // Confirms that the late connect did happen, or the checks after it would prove nothing.
    EXPECT_EQ(store.connectionStatus(), ConnectionStatus::allConnected);
    EXPECT_EQ(manager->ownershipState(), State::released);
    EXPECT_EQ(manager->lastResult(), "Cancelled");
    EXPECT_TRUE(notifier.calls.isEmpty());
}

TEST_F(SwitchingTest, cancelWhileIdleChangesNothing)
{
    store.addDevice("A", true);
    startIdle();
    manager->cancelSwitch();
    EXPECT_TRUE(texts.isEmpty());
    EXPECT_TRUE(states.empty());
}

struct ReconcileCase {
    const char *name;
    bool releasing;
    bool externallyConnected;
    bool reconciles;
};

class Reconcile : public SwitchingTest, public testing::WithParamInterface<ReconcileCase> {};

TEST_P(Reconcile, endsARunningConnectFromTheLiveStatus)
{
    const ReconcileCase &c = GetParam();
    store.addDevice("A");
    store.addDevice("B");
    startIdle();

    if (c.releasing)
        manager->release();
    else
        manager->quickConnect(false);
    // Before the first poll at 0.25 s and the first worker's end at 1 s, so only
    // reconcileWithLiveState() can notice the change to A.
    advance(0.1);
    store.setConnected("A", c.externallyConnected);
    const QString before = manager->lastResult();
    manager->reconcileWithLiveState();

    EXPECT_EQ(manager->isSwitching(), !c.reconciles);
    EXPECT_EQ(manager->lastResult(), c.reconciles ? "Partially connected" : before);
    EXPECT_EQ(countLog("Connect: reconciled from live Bluetooth state"), c.reconciles ? 1 : 0);
    if (c.reconciles) {
        // The connect's own continuations change nothing, even once B connected too.
        advance(10);
        EXPECT_EQ(store.connectionStatus(), ConnectionStatus::allConnected);
        EXPECT_EQ(manager->lastResult(), "Partially connected");
        EXPECT_EQ(manager->ownershipState(), State::partiallyThisMac);
        EXPECT_TRUE(notifier.calls.isEmpty());
        EXPECT_TRUE(peer.sent.isEmpty());
    }
}

// A running connect is ended only if a device is here; with none it goes on. A release is left
// alone, even though A counts as connected.
INSTANTIATE_TEST_SUITE_P(Cases, Reconcile,
                         testing::Values(ReconcileCase{"connectWithDeviceHere", false, true, true},
                                         ReconcileCase{"connectWithNothingHere", false, false, false},
                                         ReconcileCase{"release", true, true, false}),
                         pellow::test::CaseName());

TEST_F(SwitchingTest, reconcileWhileIdleDoesNothing)
{
    store.addDevice("A", true);
    startIdle();
    manager->reconcileWithLiveState();
    EXPECT_TRUE(texts.isEmpty());
}

TEST_F(SwitchingTest, connectWithoutDevicesStillAsksThePeerAndEndsUnconfigured)
{
    peer.setPeer(true);
    startIdle();

    manager->connect(false);
    advance(5);
    // Only the request goes out: with nothing connected, CONNECTED does not follow.
    EXPECT_EQ(peer.sent, QStringList{"PLEASE_RELEASE"});
    EXPECT_EQ(manager->ownershipState(), State::unknown);
    EXPECT_EQ(manager->lastResult(), "No devices configured");
    EXPECT_FALSE(manager->isSwitching());
}

TEST_F(SwitchingTest, secondTakeOverOrReleaseWhileOneRunsDoesNothingButCompletes)
{
    store.addDevice("A");
    startIdle();
    manager->quickConnect(false);
    int completions = 0;

    manager->connect(false, [&] { ++completions; });
    manager->quickConnect(false, [&] { ++completions; });
    manager->release();
    // Both callbacks have run before the clock moves, so a caller waiting for completion is not
    // left hanging when its call is turned away. The running quick connect keeps its text and its
    // one store operation.
    EXPECT_EQ(completions, 2);
    EXPECT_EQ(store.operations, QStringList{"connect A"});
    EXPECT_EQ(texts, QStringList{"Quick connecting..."});

    advance(5);
    EXPECT_EQ(manager->lastResult(), "Connected!");
}

} // namespace
