/*
 * Runs the device store with its Bonjour transport against a fake discovery service and real
 * loopback sockets. Tests raise discovery signals by hand and then look at the log, the discovered
 * devices, the saved peer or the outcome of a sent command. The clock is moved by the tests, while
 * socket traffic needs the event loop pumped, so a test pumps until something has happened before
 * it advances time. In most tests the store must be made first, since it starts the listener and
 * reacts to the signals.
 */
#include "peer/tcp/BonjourTransport.h"
#include "peer/StoreFixture.h"
#include "support/CaseName.h"

using namespace pellow;
using namespace pellow::test;
using namespace std::chrono_literals;

namespace {

const QString kNet = QStringLiteral("NetworkService");

// Without a txt argument the service has no TXT record at all, which differs from an empty one.
// Arguments are in the order the tests vary them, not the member order of ResolvedService.
ResolvedService service(const QString &name, QStringList hosts, quint16 port,
                        std::optional<QMap<QString, QByteArray>> txt = std::nullopt)
{
    return {name, std::move(txt), std::move(hosts), port};
}

TEST_F(StoreTest, publishesTheListenerPortWithIdAndName)
{
    makeStore();
    ASSERT_EQ(discovery.publications.size(), 1);
    const FakeServiceDiscovery::Publication &p = discovery.publications.first();
    EXPECT_EQ(p.name, QStringLiteral("Pellow-AAAAAA"));
    EXPECT_EQ(p.txt, (QMap<QString, QByteArray>{
                         {"id", kLocalIdentity.toUtf8()}, {"name", "Studio"}, {"pk", store->publicKey().toBase64()}}));
    EXPECT_EQ(store->publicKey().size(), 32);
    EXPECT_TRUE(logs.contains(kNet, log::Level::Info, QStringLiteral("Listener ready: Port %1").arg(p.port)));
    EXPECT_TRUE(discovery.isBrowsing);

    // Goes through the published port, which shows that the advertised number belongs to the
    // listener that answers.
    RawClient probe(QHostAddress::LocalHost, p.port, QByteArray("HEALTH_CHECK\0", 13));
    ASSERT_TRUE(pumpUntil(clock, [&] { return probe.closed; }));
    EXPECT_EQ(probe.received, QByteArray("OP_SUCCESS\0", 11));

    // The discovery service may publish under another name than the one asked for, here with a
    // suffix, and the log must show the name actually in use.
    Q_EMIT discovery.published(QStringLiteral("Pellow-AAAAAA #2"));
    Q_EMIT discovery.publishFailed(QStringLiteral("collision"));
    EXPECT_TRUE(logs.contains(kNet, log::Level::Info, "Service published: Pellow-AAAAAA #2"));
    EXPECT_TRUE(logs.contains(kNet, log::Level::Error, "Publish failed: collision"));
}

TEST_F(StoreTest, listensOnIpv6Too)
{
    makeStore();
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHostIPv6, listenerPort());
    // An error other than -1, the socket's initial unknown error, means that the attempt has
    // failed. A machine without IPv6 loopback then skips the test instead of failing it.
    if (!pumpUntil(
            clock, [&] { return socket.state() == QAbstractSocket::ConnectedState || socket.error() != -1; }, 2s) ||
        socket.state() != QAbstractSocket::ConnectedState)
        GTEST_SKIP() << "no IPv6 loopback here";
    socket.write(QByteArray("HEALTH_CHECK\0", 13));
    // Data may arrive in parts, so this waits for the full 11 bytes, ten of text and the NUL.
    ASSERT_TRUE(pumpUntil(clock, [&] { return socket.bytesAvailable() >= 11; }));
    EXPECT_EQ(socket.readAll(), QByteArray("OP_SUCCESS\0", 11));
}

struct ResolutionCase {
    const char *name;
    ResolvedService resolved;
    // The host that should be stored for the peer; empty when the service must not become a
    // discovered device.
    std::optional<QString> recordedHost;
    // This computer's own service is resolved too; the registry drops it.
    bool logsResolved = recordedHost.has_value();
};

class Resolution : public StoreTest, public testing::WithParamInterface<ResolutionCase> {};

// Hosts are tried in order and the first that is a numeric address wins, so "no address" is passed
// over for the scoped IPv6 address after it. Port 0 or an empty host list makes the service
// unusable, and then not even the resolved line is logged.
TEST_P(Resolution, recordsTheFirstUsableHost)
{
    makeStore();
    Q_EMIT discovery.serviceFound(GetParam().resolved.name);
    Q_EMIT discovery.serviceResolved(GetParam().resolved);
    EXPECT_TRUE(logs.contains(kNet, log::Level::Info, "Service discovered: " + GetParam().resolved.name));
    EXPECT_EQ(logs.contains(kNet, log::Level::Info, "Bonjour peer resolved"), GetParam().logsResolved);
    const QList<NetworkDevice> discovered = store->discoveredNetworkDevices();
    if (!GetParam().recordedHost) {
        EXPECT_TRUE(discovered.isEmpty());
        return;
    }
    ASSERT_EQ(discovered.size(), 1);
    EXPECT_EQ(discovered.first().host, GetParam().recordedHost);
    EXPECT_EQ(discovered.first().port, GetParam().resolved.port);
}

INSTANTIATE_TEST_SUITE_P(
    Services, Resolution,
    testing::Values(ResolutionCase{"first", service("Pellow-3F9A0C", {"192.0.2.8", "192.0.2.9"}, 4000), "192.0.2.8"},
                    ResolutionCase{"secondWhenFirstUnusable",
                                   service("Pellow-3F9A0C", {"no address", "fe80::1%lo"}, 4000), "fe80::1%lo"},
                    ResolutionCase{"portZero", service("Pellow-3F9A0C", {"192.0.2.8"}, 0), std::nullopt},
                    ResolutionCase{"noHosts", service("Pellow-3F9A0C", {}, 4000), std::nullopt},
                    ResolutionCase{"ownService",
                                   service("Pellow-AAAAAA", {"192.0.2.1"}, 4000,
                                           QMap<QString, QByteArray>{{"id", "AAAAAA11222233334444555566667777"}}),
                                   std::nullopt, true}),
    pellow::test::CaseName());

TEST_F(StoreTest, removedServiceMakesTheSavedPeerUnreachable)
{
    makeStore();
    savePeer(QStringLiteral("192.0.2.8"), 4000);
    // The id in the TXT record ties this service to the saved peer, so the later removal, which
    // carries only the service name, can be traced back to it.
    Q_EMIT discovery.serviceResolved(
        service("Pellow-3F9A0C", {"192.0.2.8"}, 4000, QMap<QString, QByteArray>{{"id", kPeerId.toUtf8()}}));
    ASSERT_TRUE(store->isPeerReachable());

    Q_EMIT discovery.serviceRemoved(QStringLiteral("Pellow-3F9A0C"));
    EXPECT_TRUE(logs.contains(kNet, log::Level::Info, "Service removed: Pellow-3F9A0C"));
    EXPECT_FALSE(savedPeer().isActive);
    EXPECT_EQ(savedPeer().lastReachableAt, std::nullopt);
    // Moves past the delay for saving reachability, so that a write held back until then would
    // show in the stored bytes compared next.
    clock.advance(PeerRegistry::reachabilitySaveDelay);
    EXPECT_EQ(prefs().dataValue(PreferenceKeys::networkDevices), savedBytes());
    // A removed service stays in the discovered list and is only marked inactive.
    ASSERT_EQ(store->discoveredNetworkDevices().size(), 1);
    EXPECT_FALSE(store->discoveredNetworkDevices().first().isActive);
}

// No serviceResolved comes first, so there is no TXT id to go by. The saved peer has the service
// name as its first field, and the removal must match on that.
TEST_F(StoreTest, removalOfAnUnresolvedServiceUsesItsName)
{
    makeStore();
    store->setPeer({"Pellow-3F9A0C", "Studio", std::nullopt, std::nullopt, clock.wallNow(), true, clock.wallNow()});
    Q_EMIT discovery.serviceRemoved(QStringLiteral("Pellow-3F9A0C"));
    EXPECT_FALSE(savedPeer().isActive);
}

TEST_F(StoreTest, withoutDiscoveryTcpStillReachesTheSavedPeer)
{
    makeStore();
    // Losing discovery costs only browsing and publishing: the request below goes straight to the
    // saved host and port.
    Q_EMIT discovery.unavailable(QStringLiteral("daemon not running"));
    EXPECT_TRUE(logs.contains(kNet, log::Level::Error, "Service discovery unavailable: daemon not running"));
    ScriptedPeer peer;
    peer.reply({QByteArray("OP_SUCCESS\0", 11)});
    savePeer(peer);
    send(DeviceCommand::healthCheck);
    ASSERT_TRUE(waitForOutcome());
    EXPECT_EQ(outcomes.first().reply, DeviceCommand::operationSuccess);
}

TEST_F(StoreTest, runsWithNoDiscoveryAtAll)
{
    // The store is built here rather than by makeStore() so that the transport factory gets a null
    // discovery. The listener must still start, and exactly once.
    store = std::make_unique<NetworkDeviceStore>(prefs(), clock, names,
                                                 PeerTransports{{}, bonjourTransportFactory(nullptr)});
    EXPECT_TRUE(logs.messages(kNet, log::Level::Info).filter("Listener ready: Port ").size() == 1);
    ScriptedPeer peer;
    peer.reply({QByteArray("OP_SUCCESS\0", 11)});
    savePeer(peer);
    send(DeviceCommand::connected);
    ASSERT_TRUE(waitForOutcome());
    EXPECT_EQ(outcomes.first().reply, DeviceCommand::operationSuccess);
}

} // namespace

// A port on loopback that nothing listens on any more.
quint16 closedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

// A peer that restarted listens on a new port: a refused connection has its
// service resolved afresh and the request tried once more within its time-out.
TEST_F(StoreTest, aRefusedConnectionIsTriedAgainAtTheFreshlyResolvedPort)
{
    makeStore();
    savePeer(QStringLiteral("127.0.0.1"), closedPort());
    // The retry depends on this: a fresh resolution is asked for only when the peer's service is
    // among those being browsed.
    discovery.browsed = QStringList{"Pellow-3F9A0C"};
    send(DeviceCommand::released);
    ASSERT_TRUE(pumpUntil(clock, [&] { return !discovery.resolvedAgain.isEmpty(); }));
    EXPECT_EQ(discovery.resolvedAgain, QStringList{"Pellow-3F9A0C"});
    // The refusal alone must not end the request, which is now waiting for the new address.
    EXPECT_TRUE(outcomes.isEmpty());
    EXPECT_TRUE(logs.contains(kNet, log::Level::Info, "Connection refused: resolving Pellow-3F9A0C afresh"));

    ScriptedPeer restarted;
    restarted.reply({QByteArray("OP_SUCCESS\0", 11)});
    // Two seconds of the request's ten pass before the new port becomes known, so the second
    // attempt is still within its time.
    clock.advance(2s);
    Q_EMIT discovery.serviceResolved(
        service("Pellow-3F9A0C", {"127.0.0.1"}, restarted.port(), QMap<QString, QByteArray>{{"id", kPeerId.toUtf8()}}));
    ASSERT_TRUE(waitForOutcome());
    EXPECT_EQ(outcomes, (QList<RequestOutcome>{{DeviceCommand::operationSuccess, std::nullopt}}));
    EXPECT_EQ(commandLines(restarted.requests), QList<QByteArray>{"RELEASED"});
    // Runs past the original deadline to show that a request already answered is not reported a
    // second time as failed.
    clock.advance(10s);
    pumpFor(clock, 20ms);
    EXPECT_EQ(outcomes.size(), 1);
}

TEST_F(StoreTest, aRefusedConnectionWithoutAFreshRecordFailsAtItsTimeOut)
{
    makeStore();
    savePeer(QStringLiteral("127.0.0.1"), closedPort());
    discovery.browsed = QStringList{"Pellow-3F9A0C"};
    send(DeviceCommand::pleaseRelease);
    ASSERT_TRUE(pumpUntil(clock, [&] { return !discovery.resolvedAgain.isEmpty(); }));
    // At 9.9 seconds the request is still open and the next 0.1 ends it. Nothing is pumped after
    // that last step, so the outcome must be there as soon as advance() returns.
    clock.advance(9.9s);
    pumpFor(clock, 20ms);
    EXPECT_TRUE(outcomes.isEmpty());
    clock.advance(0.1s);
    EXPECT_EQ(outcomes, (QList<RequestOutcome>{{DeviceCommand::operationFailed, "conn_failed"}}));
}

TEST_F(StoreTest, aRefusedConnectionToAPeerNotBrowsedFailsAtOnce)
{
    makeStore();
    savePeer(QStringLiteral("127.0.0.1"), closedPort());
    send(DeviceCommand::connected);
    ASSERT_TRUE(waitForOutcome());
    // The test clock has not moved, so the failure came from the refusal itself and not from a
    // time-out. With no browsed service there is no new port to wait for.
    EXPECT_EQ(clock.monotonicNow(), Clock::Seconds(0));
    EXPECT_EQ(outcomes, (QList<RequestOutcome>{{DeviceCommand::operationFailed, "conn_failed"}}));
}
