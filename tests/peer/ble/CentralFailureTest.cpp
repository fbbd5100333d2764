/*
 * Checks how the central role recovers when the link to the saved peer breaks. Each table row
 * names how far the link has come, what request is waiting and which failure to inject; one shared
 * test body then checks the log, the peer's active flag, the replies and the time of the next
 * scan. Two separate tests cover log texts for missing errors and a change of the Bluetooth state
 * that leaves the link alone.
 */
#include "CentralRoleFixture.h"
#include "support/CaseName.h"

using namespace pellow;
using namespace pellow::test;
using namespace std::chrono_literals;

namespace {

// How far the link has come when the failure strikes.
enum class Stage { scanning, connecting, connected, servicesFound, characteristicsFound, ready };
// A held request goes through queueCommand and can wait for the link; a written one goes through
// writeCommand and is used on a link that is ready.
enum class Request { none, held, written };

struct FailureRow {
    const char *name;
    Stage stage;
    Request request;
    std::function<void(CentralRoleTest &)> inject;
    log::Level level;
    QString line;
    // No value means that no reset line at all may be logged, as after a disconnect that the
    // peripheral itself reports.
    std::optional<QString> resetReason;
    // Zero means that the new scan must have started once pending work has run, without further
    // waiting.
    Clock::Seconds rescanAfter;
    bool marksUnreachable;

    friend void PrintTo(const FailureRow &c, std::ostream *os) { *os << c.name; }
};

const QString kBoom = QStringLiteral("boom");

void emitServices(CentralRoleTest &t, QList<QUuid> services, BleError error)
{
    Q_EMIT t.central.servicesDiscovered(kPeerPeripheral, services, error);
}

// The list is optional so that a row can report no list at all, which differs from an empty one.
void emitCharacteristics(CentralRoleTest &t, std::optional<QList<QUuid>> list, BleError error)
{
    Q_EMIT t.central.characteristicsDiscovered(kPeerPeripheral, gatt::serviceUuid, list, error);
}

class CentralFailure : public CentralRoleTest, public testing::WithParamInterface<FailureRow> {
protected:
    // Uses the stage's numeric value as the number of steps to play: scanning is 0 and plays none,
    // servicesFound is 3 and plays advertise, connected and servicesFound, ready is 5 and plays
    // them all. The enum and the array must therefore stay in the same order, and a further stage
    // needs its own step, or the loop would run past the array.
    void reach(Stage stage)
    {
        const std::function<void()> steps[] = {[&] { link.advertise(); }, [&] { link.connected(); },
                                               [&] { link.servicesFound(); }, [&] { link.characteristicsFound(); },
                                               [&] { link.notificationsOn(); }};
        for (int i = 0; i < int(stage); ++i)
            steps[i]();
        clock.runPending();
    }
};

TEST_P(CentralFailure, resetsFailsTheRequestOnceAndScansAgain)
{
    const FailureRow &row = GetParam();
    makeRole();
    reach(row.stage);
    if (row.request == Request::held)
        role->queueCommand(QStringLiteral("PLEASE_RELEASE"), 10s, collect());
    else if (row.request == Request::written)
        role->writeCommand(QStringLiteral("PLEASE_RELEASE"), 10s, collect());
    // Without an active peer at this point, finding it inactive after the failure would prove
    // nothing.
    ASSERT_TRUE(peerIsActive());
    // Taken after the link has reached its stage, so scans made on the way there are not counted.
    const int scansBefore = central.scans;

    // Some rows emit a signal, others advance the clock until a timeout strikes, so virtual time
    // may already have passed when this returns.
    row.inject(*this);
    clock.runPending();

    EXPECT_TRUE(logs.contains(kNet, row.level, row.line)) << netLines().join('\n').toStdString();
    const QStringList resets = netLines().filter("BLE resetting peer connection: ");
    // Compares the whole list, so a second reset for the same failure would fail the test too.
    EXPECT_EQ(resets,
              row.resetReason ? QStringList{"BLE resetting peer connection: " + *row.resetReason} : QStringList());
    EXPECT_EQ(peerIsActive(), !row.marksUnreachable);
    EXPECT_FALSE(role->isReady());
    const qsizetype expectedReplies = row.request == Request::none ? 0 : 1;
    // The waiting request must complete exactly once and without a reply text; with no request the
    // list stays empty.
    EXPECT_EQ(replies, QList<std::optional<QString>>(expectedReplies, std::nullopt));

    // Brackets the delay from both sides. For a delay of 1 s there must be no new scan at 0.9 s
    // and one at 1.1 s.
    if (row.rescanAfter > 0s) {
        EXPECT_EQ(central.scans, scansBefore);
        clock.advance(row.rescanAfter - 100ms);
        EXPECT_EQ(central.scans, scansBefore);
        clock.advance(200ms);
    }
    EXPECT_EQ(central.scans, scansBefore + 1);
    EXPECT_TRUE(central.isScanning);

    // Runs well past the 10 s given to the request, so a timer left behind would show up as a
    // second reply.
    clock.advance(60s);
    EXPECT_EQ(replies.size(), expectedReplies);
}

// The time limits differ by stage: 8 s for a link that does not become ready, 5 s for a held
// request that cannot start, and 10 s for a written one without a reply. While connecting, the 5 s
// limit therefore strikes before the 8 s one. A refused connection leaves the peer active and
// delays the scan by 2 s, not 1 s. With no peripheral found there is nothing to reset, so the peer
// stays active and the scan restarts at once.
INSTANTIATE_TEST_SUITE_P(
    Rows, CentralFailure,
    testing::Values(
        FailureRow{"watchdogWhileConnecting", Stage::connecting, Request::none,
                   [](CentralRoleTest &t) { t.clock.advance(8s); }, log::Level::Info,
                   "BLE resetting peer connection: registered peer was not ready",
                   QStringLiteral("registered peer was not ready"), 1s, true},
        FailureRow{"notificationsNeverEnabled", Stage::characteristicsFound, Request::none,
                   [](CentralRoleTest &t) { t.clock.advance(8s); }, log::Level::Info,
                   "BLE resetting peer connection: connected peer was not ready",
                   QStringLiteral("connected peer was not ready"), 1s, true},
        FailureRow{"serviceDiscoveryError", Stage::connected, Request::held,
                   [](CentralRoleTest &t) { emitServices(t, {}, kBoom); }, log::Level::Error,
                   "BLE service discovery error: boom", QStringLiteral("service discovery failed"), 1s, true},
        FailureRow{"serviceMissing", Stage::connected, Request::held,
                   [](CentralRoleTest &t) { emitServices(t, {QUuid::createUuid()}, std::nullopt); }, log::Level::Info,
                   "BLE resetting peer connection: service was missing", QStringLiteral("service was missing"), 1s,
                   true},
        FailureRow{"characteristicDiscoveryError", Stage::servicesFound, Request::held,
                   [](CentralRoleTest &t) { emitCharacteristics(t, QList<QUuid>{}, kBoom); }, log::Level::Error,
                   "BLE characteristic discovery error: boom", QStringLiteral("characteristic discovery failed"), 1s,
                   true},
        FailureRow{"characteristicsMissing", Stage::servicesFound, Request::held,
                   [](CentralRoleTest &t) { emitCharacteristics(t, std::nullopt, std::nullopt); }, log::Level::Info,
                   "BLE resetting peer connection: characteristics were missing",
                   QStringLiteral("characteristics were missing"), 1s, true},
        FailureRow{"subscriptionError", Stage::characteristicsFound, Request::held,
                   [](CentralRoleTest &t) {
                       Q_EMIT t.central.notificationStateUpdated(kPeerPeripheral, gatt::responseUuid, false, kBoom);
                   },
                   log::Level::Error, "BLE notification subscription failed: boom",
                   QStringLiteral("notification subscription failed"), 1s, true},
        FailureRow{"noReplyWithinTenSeconds", Stage::ready, Request::written,
                   [](CentralRoleTest &t) { t.clock.advance(10s); }, log::Level::Error, "BLE command timed out",
                   QStringLiteral("command timed out"), 1s, true},
        FailureRow{"writeError", Stage::ready, Request::written,
                   [](CentralRoleTest &t) { Q_EMIT t.central.valueWritten(kPeerPeripheral, gatt::commandUuid, kBoom); },
                   log::Level::Error, "BLE write error: boom", QStringLiteral("write failed"), 1s, true},
        FailureRow{"peerGoneWhileAwaitingReply", Stage::ready, Request::written,
                   [](CentralRoleTest &t) { t.link.disconnected(QStringLiteral("Connection reset by peer")); },
                   log::Level::Info, "BLE disconnected from peripheral: Connection reset by peer", std::nullopt, 1s,
                   true},
        FailureRow{"connectionFailed", Stage::connecting, Request::held,
                   [](CentralRoleTest &t) {
                       Q_EMIT t.central.peripheralConnectFailed(kPeerPeripheral, QStringLiteral("refused"));
                   },
                   log::Level::Error, "BLE failed to connect: refused", std::nullopt, 2s, false},
        FailureRow{"heldRequestNotStartedWhileConnecting", Stage::connecting, Request::held,
                   [](CentralRoleTest &t) { t.clock.advance(5s); }, log::Level::Error,
                   "BLE command could not start before peer was ready", QStringLiteral("queued command timed out"), 1s,
                   true},
        FailureRow{"heldRequestNotStartedWithoutPeripheral", Stage::scanning, Request::held,
                   [](CentralRoleTest &t) { t.clock.advance(5s); }, log::Level::Error,
                   "BLE command could not start before peer was ready", std::nullopt, 0s, false}),
    pellow::test::CaseName());

TEST_F(CentralRoleTest, logsACleanDisconnectAndAFailureWithoutError)
{
    bringUp();
    link.disconnected(std::nullopt);
    // A new advertisement follows the disconnect, so that the failure below belongs to a fresh
    // connection attempt.
    link.advertise();
    Q_EMIT central.peripheralConnectFailed(kPeerPeripheral, std::nullopt);
    EXPECT_TRUE(logs.contains(kNet, log::Level::Info, "BLE disconnected from peripheral: clean"));
    EXPECT_TRUE(logs.contains(kNet, log::Level::Error, "BLE failed to connect: unknown"));
}

TEST_F(CentralRoleTest, bluetoothOffIsOnlyLogged)
{
    bringUp();
    // Set before the signal, so that the fake's own state and the reported one agree for whoever
    // reads them. The role logs the state as a number and stays ready, since no disconnect has
    // been reported.
    central.currentState = BleManagerState::poweredOff;
    Q_EMIT central.stateChanged(BleManagerState::poweredOff);
    EXPECT_TRUE(logs.contains(kNet, log::Level::Info, "BLE central state: 4"));
    EXPECT_TRUE(role->isReady());
}

} // namespace
