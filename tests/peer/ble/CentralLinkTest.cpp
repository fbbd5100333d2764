/*
 * Drives the central role from first scan to a ready link, using the fake manager as the radio and
 * a virtual clock as time. A test emits peripheral events through link, then compares the radio
 * calls, log lines and readiness that follow. Registry changes are posted, so runPending has to
 * come before a check on them. The ConnectCase table covers what a connect request does when the
 * link is absent, known, stale or disconnecting, and the watchdog test covers the case where it is
 * still connecting.
 */
#include "CentralRoleFixture.h"
#include "support/CaseName.h"

using namespace pellow;
using namespace pellow::test;
using namespace std::chrono_literals;

namespace {

using PS = BleCentralManager::PeripheralState;

// Each event is answered by the next radio call, so calls.last() is checked after every step:
// advertisement, connect, services, characteristics, notify. Asking for notifications is not
// enough to be ready; only the event confirming them makes isReady true.
TEST_F(CentralRoleTest, bringsTheLinkUpToTheSavedPeerStepByStep)
{
    makeRole();
    EXPECT_TRUE(central.isScanning);
    EXPECT_EQ(central.scannedServices, QList<QUuid>{gatt::serviceUuid});
    EXPECT_TRUE(central.scanAllowsDuplicates);

    link.advertise();
    EXPECT_EQ(central.calls.last(), "connect " + kPeerPeripheral);
    EXPECT_FALSE(central.isScanning);
    link.connected();
    EXPECT_EQ(central.calls.last(), "discoverServices " + kPeerPeripheral);
    link.servicesFound();
    EXPECT_EQ(central.calls.last(), "discoverCharacteristics " + kPeerPeripheral);
    link.characteristicsFound();
    EXPECT_EQ(central.calls.last(), "notify " + kPeerPeripheral + " on");
    EXPECT_FALSE(role->isReady());
    link.notificationsOn();
    EXPECT_TRUE(role->isReady());

    // The whole list is compared, so an added, lost or reordered NetworkService message fails
    // here, even if the radio calls are still right.
    EXPECT_EQ(netLines(), QStringList({"BLE central scanning started", "BLE discovered peer",
                                       "BLE connecting to registered peer", "BLE connected to peripheral",
                                       "BLE found command characteristic", "BLE subscribed to response characteristic",
                                       "BLE response notifications ready: true", "BLE peer fully connected"}));
    // The watchdog was cancelled: nothing resets the ready link.
    clock.advance(60s);
    EXPECT_TRUE(role->isReady());
}

// The peers reach the registry in a posted step, not inside the discovery callback: the list is
// still empty after both advertisements and holds two entries once runPending has drained the
// clock. The advertised name is split into its parts, so Pellow-B0B0B0-Attic gives id B0B0B0 and
// name Attic.
TEST_F(CentralRoleTest, recordsEveryPeerItSeesAfterTheCallback)
{
    makeRole();
    link.advertise();
    BLELink other{central, QStringLiteral("/org/bluez/hci0/dev_66")};
    other.advertise(QStringLiteral("Pellow-B0B0B0-Attic"));
    EXPECT_TRUE(registry.discoveredNetworkDevices().isEmpty());
    clock.runPending();
    ASSERT_EQ(registry.discoveredNetworkDevices().size(), 2);
    EXPECT_EQ(registry.discoveredNetworkDevices().at(1).id, "B0B0B0");
    EXPECT_EQ(registry.discoveredNetworkDevices().at(1).name, "Attic");
    // Only the saved peer is connected to.
    EXPECT_EQ(central.calls.filter("connect").size(), 1);
}

// AAAAAA is the short identity that this machine advertises itself under. The second discovery
// carries the service but neither an advertised nor a peripheral name, so there is no identity to
// read from it, even though it comes from the saved peer's own peripheral.
TEST_F(CentralRoleTest, ignoresItsOwnAdvertisementAndNamelessOnes)
{
    makeRole();
    link.advertise(QStringLiteral("Pellow-AAAAAA-Studio"));
    Q_EMIT central.peripheralDiscovered({kPeerPeripheral, std::nullopt, std::nullopt, {gatt::serviceUuid}});
    clock.runPending();
    EXPECT_TRUE(registry.discoveredNetworkDevices().isEmpty());
    EXPECT_TRUE(central.calls.filter("connect").isEmpty());
    EXPECT_FALSE(logs.contains(kNet, log::Level::Info, "BLE discovered peer"));
}

TEST_F(CentralRoleTest, takesThePeripheralNameWhenTheAdvertisementHasNone)
{
    makeRole();
    Q_EMIT central.peripheralDiscovered({kPeerPeripheral, std::nullopt, kPeerName, {gatt::serviceUuid}});
    EXPECT_EQ(central.calls.last(), "connect " + kPeerPeripheral);
}

// The role reads state() when it is built and logs the number, 4 for poweredOff, but starts no
// scan. The later stateChanged signal starts it; currentState is set first so that state() and the
// signal agree.
TEST_F(CentralRoleTest, waitsForPowerBeforeScanning)
{
    central.currentState = BleManagerState::poweredOff;
    makeRole();
    EXPECT_EQ(central.scans, 0);
    EXPECT_TRUE(logs.contains(kNet, log::Level::Info, "BLE central state: 4"));
    central.currentState = BleManagerState::poweredOn;
    Q_EMIT central.stateChanged(BleManagerState::poweredOn);
    EXPECT_EQ(central.scans, 1);
}

// Both ways into connecting are tried on a ready link, a fresh advertisement and a direct request.
// Comparing the complete call list shows that neither one reconnects, rescans or cancels.
TEST_F(CentralRoleTest, leavesAReadyLinkAloneWhenThePeerAdvertisesAgain)
{
    bringUp();
    const QStringList before = central.calls;
    link.advertise();
    role->connectToRegisteredPeer();
    EXPECT_EQ(central.calls, before);
}

// connectToRegisteredPeer from each link state.
struct ConnectCase {
    const char *name;
    // Runs on the fixture after makeRole and before the request under test. It takes the fixture
    // as an argument because the table is built before any fixture exists to capture.
    std::function<void(CentralRoleTest &)> arrange;
    // Holds just the calls made by connectToRegisteredPeer itself, in order; an empty list means
    // that it must leave the radio alone.
    QStringList newCalls;
    // The text expected after the reset log prefix, or nullopt where the link must not be reset.
    std::optional<QString> resetReason;

    friend void PrintTo(const ConnectCase &c, std::ostream *os) { *os << c.name; }
};

class ConnectToRegisteredPeer : public CentralRoleTest, public testing::WithParamInterface<ConnectCase> {};

TEST_P(ConnectToRegisteredPeer, actsOnTheLinkState)
{
    makeRole();
    GetParam().arrange(*this);
    // Counted after arrange, so the startScan from makeRole and any connect caused by arrange's
    // advertisement stay out of the comparison.
    const qsizetype before = central.calls.size();
    role->connectToRegisteredPeer();
    EXPECT_EQ(central.calls.mid(before), GetParam().newCalls);
    const QString resetLine = "BLE resetting peer connection: " + GetParam().resetReason.value_or(QString());
    EXPECT_EQ(logs.contains(kNet, log::Level::Info, resetLine), GetParam().resetReason.has_value());
}

// With nothing known the request scans again. A peripheral seen while no peer was saved is
// remembered, so saving the peer later allows a direct connect without a new scan. In the stale
// row the advertisement puts the fake in connecting, then the row overwrites that with
// disconnected and emits no signal; the role finds the mismatch by asking the manager, and cancels
// before it connects again. While the manager reports disconnecting, nothing is called.
INSTANTIATE_TEST_SUITE_P(
    States, ConnectToRegisteredPeer,
    testing::Values(ConnectCase{"nothingKnownScans", [](CentralRoleTest &) {}, {"startScan"}, std::nullopt},
                    ConnectCase{"knownPeripheralUnderTheShortIdentity",
                                [](CentralRoleTest &t) {
                                    // Seen before the peer was saved.
                                    t.registry.setNetworkDevices({});
                                    t.link.advertise();
                                    t.registry.setPeer(savedPeerRecord(t.clock.wallNow()));
                                },
                                {"connect " + kPeerPeripheral},
                                std::nullopt},
                    ConnectCase{"staleConnectionIsResetThenReconnected",
                                [](CentralRoleTest &t) {
                                    t.link.advertise();
                                    t.central.states.insert(kPeerPeripheral, PS::disconnected);
                                },
                                {"cancel " + kPeerPeripheral, "connect " + kPeerPeripheral},
                                QStringLiteral("registered peer connection is stale")},
                    ConnectCase{"disconnectingWaits",
                                [](CentralRoleTest &t) {
                                    t.link.advertise();
                                    t.central.states.insert(kPeerPeripheral, PS::disconnecting);
                                },
                                {},
                                std::nullopt}),
    pellow::test::CaseName());

// The first watchdog starts at 0 s and the request at 6 s starts it afresh. At 13 s, 7 s after the
// restart, nothing is cancelled; at 14 s, 8 s after it, the connection is. A watchdog still
// counting from 0 s would have fired by 8 s and failed the first check.
TEST_F(CentralRoleTest, connectToRegisteredPeerRestartsTheWatchdogWhileConnecting)
{
    makeRole();
    link.advertise();
    clock.advance(6s);
    role->connectToRegisteredPeer();
    clock.advance(7s);
    EXPECT_TRUE(central.calls.filter("cancel").isEmpty());
    clock.advance(1s);
    EXPECT_EQ(central.calls.filter("cancel"), QStringList{"cancel " + kPeerPeripheral});
    EXPECT_TRUE(logs.contains(kNet, log::Level::Info, "BLE resetting peer connection: registered peer was not ready"));
}

// The manager's signals carry the peripheral they concern, and the role must compare it with its
// own. Here a disconnect and a failed write arrive for dev_99; runPending lets any posted reaction
// happen before the link and the registry's active flag are checked.
TEST_F(CentralRoleTest, eventsOfAnotherPeripheralLeaveTheLinkAlone)
{
    bringUp();
    BLELink stranger{central, QStringLiteral("/org/bluez/hci0/dev_99")};
    stranger.disconnected(QStringLiteral("gone"));
    Q_EMIT central.valueWritten(stranger.peripheral, gatt::commandUuid, QStringLiteral("failed"));
    clock.runPending();
    EXPECT_TRUE(role->isReady());
    EXPECT_TRUE(peerIsActive());
}

} // namespace
